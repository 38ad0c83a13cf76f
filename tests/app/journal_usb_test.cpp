// A journal request over USB against the fake libusb: the reply is read from
// its second byte to its first CR.
#include <gtest/gtest.h>

#include "fakeusb/fakeusb_control.h"
#include "journal_test_windows.h"
#include "link/usb.h"
#include "platform/rtl/sleep.h"
#include "sim_register.h"

using namespace journal_test;

namespace {

// Sends journal requests through the USB link to a simulated register behind the fake libusb, and
// expects the same XML, statuses and rendering as over the serial line. The fixture plugs in the
// device, connects, and marks the serial side as not connected, which is what makes the window
// choose USB.
const auto* const windows = ::testing::AddGlobalTestEnvironment(new Windows);

class JournalOverUsb : public ::testing::Test {
 protected:
  void SetUp() override {
    const fakeusb::Control& fake = fakeusb::control();
    fake.reset();
    // The device has to be on a bus before usb_connect looks for its vendor and product ids.
    fake.add_device(fake.add_bus(), usb_vendor_id, usb_product_id);
    ASSERT_EQ(usb_connect(), 1);
    // The fake owns the register; the test only borrows this pointer.
    reg = fake.sim();
    reg->load_journal_file(fixture("sample_journal.xml"));
    previous_sleeper_ = rtl::set_sleeper([](unsigned) {});
    Form3->Shape1->SetBrushColor(clRed);  // no serial connection: the USB link is used
    Form3->ComboBox3->SetText("1");
    Form3->AbortReading = false;
  }
  void TearDown() override {
    usb_drop_handle();
    rtl::set_sleeper(previous_sleeper_);
    Form53->Hide();
  }

  sim::SimRegister* reg = nullptr;
  vcl::ModalScript script;

 private:
  Sleeper previous_sleeper_;
};

TEST_F(JournalOverUsb, ReceiptsByNumbersAssembleTheSameXml) {
  const std::vector<AnsiString> sample = sample_lines();
  Form53->ComboBox1->SetItemIndex(1);
  Form53->Edit1->SetText("138");
  Form53->Edit2->SetText("140");
  Form53->Button1->Click();

  const std::vector<AnsiString> xml = {sample[0], sample[1], sample[2], sample[4], "</RQ>"};
  EXPECT_EQ(Form53->ListBox1->Items().lines(), xml);
  EXPECT_EQ(read_file(app_test::temp_xml_path()), crlf_text(xml));
  // 140 is past the last receipt, so it gets status 2 and adds no line.
  EXPECT_EQ(Form53->ReceiptStatus.get_map(), (std::map<int, int>{{138, 1}, {139, 1}, {140, 2}}));
  EXPECT_EQ(Form53->ListBox2->Items().lines(), rendering_of(xml, 1, 138, 140));
  EXPECT_TRUE(script.asked().empty());
}

TEST_F(JournalOverUsb, ByDatesReadsTheNumbersFromTheSecondByte) {
  Form53->Edit4->SetText("16.03.17");
  Form53->Edit5->SetText("16.03.17");
  Form53->Edit6->SetText("00:00");
  Form53->Edit7->SetText("23:59");
  Form53->Button5->Click();
  // Both ends are 139, the only receipt of that day; a read from the wrong byte would give another
  // number or none.
  EXPECT_EQ(Form53->Edit1->Text(), "139");
  EXPECT_EQ(Form53->Edit2->Text(), "139");
}

}  // namespace
