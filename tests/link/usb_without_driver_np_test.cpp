// The USB link over a libusb 0.1 without the Linux extensions usb_get_driver_np and usb_detach_kernel_driver_np:
// this program's library path finds the fake built without them (tests.cmake).
#include <gtest/gtest.h>

#include "fakeusb/fakeusb_control.h"
#include "link/frame.h"
#include "link/usb.h"
#include "platform/rtl/sleep.h"

namespace {

class UsbWithoutDriverCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeusb::control();  // held loaded across the link's reloads
    usb_handle = nullptr;
    usb_ready = 0;
    fakeusb::control().reset();
    fakeusb::control().add_device(fakeusb::control().add_bus(), usb_vendor_id, usb_product_id);
    rtl::set_sleeper([](unsigned) {});
  }
  void TearDown() override {
    usb_drop_handle();
    rtl::set_sleeper({});
  }
};

TEST_F(UsbWithoutDriverCalls, TheTwoNamesStayMissingAndTheRegisterConnects) {
  ASSERT_EQ(usb_connect(), 1);
  EXPECT_EQ(libusb_entry_points[36], nullptr);
  EXPECT_EQ(libusb_entry_points[37], nullptr);
  char name[32];
  EXPECT_EQ(call_usb_get_driver_np(usb_handle, 0, name, sizeof name), -2);
  EXPECT_EQ(call_usb_detach_kernel_driver_np(usb_handle, 0), -2);
  EXPECT_EQ(usb_select_device(), 0);
  EXPECT_EQ(usb_exchange_b(1, "1;5;0;", 0, 0), 12);
  EXPECT_EQ(fakeusb::control().counters().misuses, 0);
}

// Nothing can take the interface from the kernel's driver: the connect fails as a refused claim does.
TEST_F(UsbWithoutDriverCalls, ARegisterHeldByAKernelDriverDoesNotConnect) {
  fakeusb::control().kernel_driver("cdc_acm");
  EXPECT_EQ(usb_connect(), 0);
  EXPECT_EQ(usb_handle, nullptr);
  EXPECT_EQ(usb_ready, 0);
  const fakeusb_stats s = fakeusb::control().counters();
  EXPECT_EQ(s.opens, 1);
  EXPECT_EQ(s.open_handles, 0);
  EXPECT_EQ(s.detaches, 0);
}

}  // namespace
