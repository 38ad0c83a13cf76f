// The main window's command descriptor and its unwired handlers.
#include <cstring>

#include "platform/win/profile.h"
#include "windows.h"

namespace {

using namespace app_test;

// The initializer runs during static initialization, before main, because gtest only honours
// environments registered before the tests start. gtest takes ownership of the object and deletes
// it, so nothing here may free it.
const auto* const windows = ::testing::AddGlobalTestEnvironment(new Windows);

const AnsiString extended_tax_message = "Ошибка в ini-файле. Параметр ExtendedTax!"_a;

TEST_F(MainWindow, TheDescriptorIsEmptyUntilAFillerRuns) {
  EXPECT_EQ(Form3->Command.code, 0);
  EXPECT_EQ(Form3->Command.name, "");
  EXPECT_EQ(Form3->Command.input_count, 0);
  EXPECT_EQ(Form3->Command.output_count, 0);
  EXPECT_EQ(Form3->CommandTestTitle[0], '\0');
}

// The fillers overwrite only the slots they use. SetDateTime1Click fills input prompts 0 and 1,
// then GetDateTime1Click sets input_count to 0 and leaves both texts standing. A reader of the
// descriptor must therefore stop at the counts and never judge by whether a slot is empty.
TEST_F(MainWindow, AFillerKeepsTheSlotsBeyondItsCounts) {
  Form3->SetDateTime1Click(Form3);
  Form3->GetDateTime1Click(Form3);
  // A reference, not a copy, so the checks after the later fillers see the changed descriptor.
  const ForForm& c = Form3->Command;
  EXPECT_EQ(c.code, 33);
  EXPECT_EQ(c.name, "GetDateTime");
  EXPECT_EQ(c.input_count, 0);
  EXPECT_EQ(c.output_count, 2);
  EXPECT_EQ(c.output_labels[0], "Текущая дата (DDMMYY)"_a);
  EXPECT_EQ(c.output_labels[1], "Текущее время (HHMM)"_a);
  EXPECT_EQ(c.input_prompts[0], "Дата:(DDMMYY)"_a);
  EXPECT_EQ(c.input_prompts[1], "Время:(HHMM)"_a);

  Form3->AddArticul1Click(Form3);
  Form3->MakeCopy1Click(Form3);
  EXPECT_EQ(c.input_count, 1);
  EXPECT_EQ(c.input_prompts[0], "Количество копий (0 - 3)"_a);
  // Left by AddArticul1Click. MakeCopy1Click replaced slot 0 and set the count to 1, so slot 4
  // lies beyond the valid range.
  EXPECT_EQ(c.input_prompts[4], "Номер отдела (0-99)"_a);
  EXPECT_EQ(Form3->setForm4(), -1);
}

// Every filler finds its command; the handler names do not all match the names they fill.
TEST_F(MainWindow, EachFillerSetsItsCommand) {
  using Filler = void (TForm3::*)(TObject*);
  struct Case {
    Filler filler;
    int code;
    const char* name;
    int inputs;
    int outputs;
  };
  // All rows run on the same form, one after another. The codes are all different, so a filler
  // that did nothing would leave the previous row's code and fail. A new row needs a code of its
  // own to keep that property.
  const Case cases[] = {
      {&TForm3::PrintEAN13Code1Click, 111, "PrintEAN13Code", 2, 0},
      {&TForm3::SetUserLogo1Click, 41, "SetUserLogo", 2, 0},
      {&TForm3::SetHesderFooter1Click, 34, "SetHeaderFooter", 2, 0},
      {&TForm3::GetHeaderFooter1Click, 35, "GetHeaderFooter", 1, 1},
      {&TForm3::GetArticulIndex1Click, 37, "GetArticulIndex", 1, 1},
      {&TForm3::GetArticulDataByIndex1Click, 38, "GetArticulDataByIndex", 1, 5},
      {&TForm3::SetRegistratorParams1Click, 39, "SetRegistratorParams", 5, 0},
      {&TForm3::GetRegistratorParams1Click, 40, "GetRegistratorParams", 0, 5},
      {&TForm3::SetModePsw1Click, 43, "SetModePsw", 4, 0},
      {&TForm3::ClearOpetratorPsw1Click, 44, "ClearOpetratorPsw", 1, 0},
      {&TForm3::SetPaymentParams1Click, 45, "SetPaymentParams", 3, 0},
      {&TForm3::GetPaymentParams1Click, 46, "GetPaymentParams", 1, 2},
      {&TForm3::SetOperatorParams1Click, 47, "SetOperatorParams", 3, 0},
      {&TForm3::GetOperatorParams1Click, 48, "GetOperatorParams", 1, 2},
      {&TForm3::Fiscalize1Click, 64, "Fiscalize", 1, 0},
      {&TForm3::SetSerialNumber1Click, 65, "SetSerialNumber", 1, 0},
      {&TForm3::GetSerialNumber1Click, 66, "GetSerialNumber", 0, 1},
      {&TForm3::SetFiscalNumber1Click, 67, "SetFiscalNumber", 1, 0},
      {&TForm3::GetFiscalNumber1Click, 68, "GetFiscalNumber", 0, 1},
      {&TForm3::SetTaxIdNumber1Click, 69, "SetTaxIdNumber", 2, 0},
      {&TForm3::GetTaxIdNumber1Click, 70, "GetTaxIdNumber", 0, 2},
      {&TForm3::SetTaxes1Click, 71, "SetTaxes", 4, 0},
      {&TForm3::GetTaxes1Click, 72, "GetTaxes", 1, 3},
      {&TForm3::OpenNonFiscalReceipt1Click, 96, "OpenNonFiscalReceipt", 0, 0},
      {&TForm3::PrintText1Click, 97, "PrintText", 1, 0},
      {&TForm3::CloseNonFiscalReceipt1Click, 98, "CloseNonFiscalReceipt", 0, 0},
      {&TForm3::OpenFiscalReceipt1Click, 99, "OpenFiscalReceipt", 3, 0},
      {&TForm3::SellItem1Click, 100, "SellItem", 3, 2},
      {&TForm3::CloseFiscalReceipt1Click, 101, "CloseFiscalReceipt", 0, 0},
  };
  for (const Case& c : cases) {
    (Form3->*c.filler)(Form3);
    EXPECT_EQ(Form3->Command.code, c.code) << c.name;
    // No label is streamed here because a mismatch prints the expected name anyway; the number
    // checks need it to tell the rows apart.
    EXPECT_EQ(Form3->Command.name, c.name);
    EXPECT_EQ(Form3->Command.input_count, c.inputs) << c.name;
    EXPECT_EQ(Form3->Command.output_count, c.outputs) << c.name;
  }
}

class ExtendedTax : public MainWindow {
 protected:
  // Puts the value into the ini file, sets the priority directly on the form, runs the handler and
  // compares how many dialogs it raised. The priority bypasses the file, so only ExtendedTax is
  // read from there.
  void check(const char* extended_tax, const char* priority, bool message_expected) {
    activate();  // makes sure fpinit.ini exists and sets IniPath
    WritePrivateProfileString("Fiscal Printer", "ExtendedTax", extended_tax, Form3->IniPath.c_str());
    Form3->PriorityLevel = priority;
    // The script keeps its requests for the whole test, so only the increase counts. In the test
    // below the third call starts with 2 requests already recorded and must still end with 2.
    const std::size_t asked_before = script.asked().size();
    Form3->N30Click(Form3);
    const auto& asked = script.asked();
    // Fatal, so that back() is never called on an empty list. It only leaves this helper; the
    // calls of check() that follow in the test still run.
    ASSERT_EQ(asked.size() - asked_before, message_expected ? 1u : 0u) << extended_tax << " " << priority;
    if (message_expected) {
      EXPECT_EQ(asked.back().text, extended_tax_message);
    }
  }
};

TEST_F(ExtendedTax, OnlyAValueOtherThanZeroOrOneIsReportedUnlessThePriorityIsHigh) {
  check("2", "", true);
  check("-1", "medium", true);
  check("0", "", false);
  check("1", "", false);
  // The same value as in the first call, so the missing message can only come from the priority.
  check("2", "high", false);
}

TEST_F(MainWindow, TheCommandTestTitleIsSetButShownNowhere) {
  Form3->N31Click(Form3);
  EXPECT_STREQ(Form3->CommandTestTitle, "Тест команд"_a.c_str());
  EXPECT_TRUE(script.asked().empty());
}

}  // namespace
