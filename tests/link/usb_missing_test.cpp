// The USB link when the libusb library cannot be loaded: this program's library path holds an unloadable file
// under the library's name (tests.cmake), so every entry point is missing.
#include <gtest/gtest.h>

#include "link/frame.h"
#include "link/usb.h"
#include "platform/rtl/sleep.h"

namespace {

// Wrappers that return a pointer give nullptr, and those that return a number give -2. The null
// handles passed in do no harm, as no entry point is there to receive them.
TEST(UsbWithoutLibrary, EveryWrapperReturnsItsMissingValue) {
  load_libusb();
  EXPECT_EQ(libusb_module, nullptr);
  for (FARPROC p : libusb_entry_points) EXPECT_EQ(p, nullptr);
  char byte = 0;
  EXPECT_EQ(call_usb_open(nullptr), nullptr);
  EXPECT_EQ(call_usb_close(nullptr), -2);
  EXPECT_EQ(call_usb_bulk_write(nullptr, usb_ep_out, &byte, 1, 5000), -2);
  EXPECT_EQ(call_usb_bulk_read(nullptr, usb_ep_in, &byte, 1, 5000), -2);
  EXPECT_EQ(call_usb_set_configuration(nullptr, 1), -2);
  EXPECT_EQ(call_usb_claim_interface(nullptr, 0), -2);
  EXPECT_EQ(call_usb_reset(nullptr), -2);
  EXPECT_EQ(call_usb_find_busses(), -2);
  EXPECT_EQ(call_usb_find_devices(), -2);
  EXPECT_EQ(call_usb_get_busses(), nullptr);
}

// The link layer turns the wrappers' -2 into its own results: -1 from a read or write, no_answer
// from a select or an exchange.
TEST(UsbWithoutLibrary, NothingConnectsAndEveryExchangeEndsWithoutAnswer) {
  // Takes the waiting out of the retries. It is removed at the end because the sleeper is shared
  // by the whole process.
  rtl::set_sleeper([](unsigned) {});
  EXPECT_EQ(usb_find_register(), nullptr);
  EXPECT_EQ(usb_connect(), 0);
  EXPECT_EQ(usb_handle, nullptr);
  std::uint8_t buffer[100];
  EXPECT_EQ(usb_link_read(buffer, 100), -1);
  EXPECT_EQ(usb_link_write(buffer, 1, 0), -1);
  EXPECT_EQ(usb_select_device(), link_status::no_answer);
  EXPECT_EQ(usb_exchange_f(1, "01;01;24;00;00;31;01;24;23;59;", 0, 1), link_status::no_answer);
  EXPECT_EQ(usb_exchange_b(1, "1;5;0;", 0, 1), link_status::no_answer);
  EXPECT_EQ(usb_exchange_r(1, 6, 1, buffer, 1, 0), link_status::no_answer);
  // Having no handle to close still counts as success.
  EXPECT_EQ(usb_disconnect(), 1);
  rtl::set_sleeper({});
}

}  // namespace
