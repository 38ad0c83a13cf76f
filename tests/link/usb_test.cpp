// The USB link's library and device layers against the fake libusb 0.1.
#include "link/usb.h"

#include <gtest/gtest.h>

#include <vector>

#include "fakeusb/fakeusb_control.h"
#include "platform/rtl/sleep.h"
#include "support.h"

namespace {

const fakeusb::Control& fake() {
  return fakeusb::control();
}

class UsbDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake();  // holds the fake loaded across the link's reloads
    // A handle of an earlier test belongs to the fake's previous state.
    usb_handle = nullptr;
    usb_ready = 0;
    // Comes after the handle is cleared. A handle kept across the reset would reach the fake as
    // one it no longer knows.
    fake().reset();
    rtl::set_sleeper([](unsigned) {});
  }
  void TearDown() override {
    usb_drop_handle();
    rtl::set_sleeper({});
  }

  // One bus with the register on it.
  int plug_register() {
    const int bus = fake().add_bus();
    return fake().add_device(bus, usb_vendor_id, usb_product_id);
  }
  void inject(const std::vector<std::uint8_t>& chunk) {
    fake().inject(chunk.data(), static_cast<int>(chunk.size()), 0);
  }
};

TEST_F(UsbDeviceTest, LoadResolvesTheNamesTheLibraryExportsAndInitialisesIt) {
  load_libusb();
  ASSERT_NE(libusb_module, nullptr);
  EXPECT_EQ(fake().counters().inits, 1);
  for (const char* name : {"usb_open", "usb_close", "usb_bulk_write", "usb_bulk_read", "usb_set_configuration",
                           "usb_claim_interface", "usb_reset", "usb_init", "usb_find_busses", "usb_find_devices",
                           "usb_get_busses", "usb_get_driver_np", "usb_detach_kernel_driver_np"}) {
    std::size_t i = 0;
    while (i < libusb_entry_count && std::string(libusb_entry_names[i]) != name) ++i;
    ASSERT_LT(i, libusb_entry_count) << name;
    EXPECT_NE(libusb_entry_points[i], nullptr) << name;
  }
  // Names of the Windows build only are not exported here and stay missing.
  EXPECT_EQ(libusb_entry_points[18], nullptr);  // usb_reset_ex
  EXPECT_STREQ(libusb_entry_names[35], "usb_free_async");
  EXPECT_STREQ(libusb_entry_names[36], "usb_get_driver_np");
  EXPECT_STREQ(libusb_entry_names[37], "usb_detach_kernel_driver_np");
}

TEST_F(UsbDeviceTest, NoRegisterAttachedLeavesNoHandle) {
  const int bus = fake().add_bus();
  // Each of the two devices has one matching number and one wrong one, so a search that compared
  // only the vendor or only the product would open something.
  fake().add_device(bus, usb_vendor_id, 0x5741);
  fake().add_device(bus, 0x0484, usb_product_id);
  EXPECT_EQ(usb_connect(), 0);
  EXPECT_EQ(usb_handle, nullptr);
  EXPECT_EQ(usb_ready, 0);
  const fakeusb_stats s = fake().counters();
  EXPECT_EQ(s.opens, 0);
  // Both scans must have run, otherwise finding nothing would prove little.
  EXPECT_GE(s.bus_scans, 1);
  EXPECT_GE(s.device_scans, 1);
}

TEST_F(UsbDeviceTest, NoBusAtAll) {
  EXPECT_EQ(usb_find_register(), nullptr);
  EXPECT_EQ(usb_connect(), 0);
  EXPECT_EQ(usb_handle, nullptr);
}

TEST_F(UsbDeviceTest, FirstMatchingDeviceInBusOrderIsOpened) {
  const int first_bus = fake().add_bus();
  const int second_bus = fake().add_bus();
  // Plugged in before the devices of the first bus, so a search by order of arrival would pick
  // this one. The device with the wrong vendor then stands ahead of the right one on the first bus
  // and has to be skipped.
  const int on_second = fake().add_device(second_bus, usb_vendor_id, usb_product_id);
  fake().add_device(first_bus, 0x1234, usb_product_id);
  const int on_first = fake().add_device(first_bus, usb_vendor_id, usb_product_id);
  const int later_on_first = fake().add_device(first_bus, usb_vendor_id, usb_product_id);
  ASSERT_NE(on_second, on_first);
  ASSERT_NE(later_on_first, on_first);
  EXPECT_EQ(usb_connect(), 1);
  EXPECT_EQ(fake().counters().opened_device, on_first);
  EXPECT_EQ(fake().counters().opens, 1);
}

TEST_F(UsbDeviceTest, ConnectSetsConfigurationOneAndClaimsInterfaceZero) {
  plug_register();
  ASSERT_EQ(usb_connect(), 1);
  EXPECT_NE(usb_handle, nullptr);
  EXPECT_EQ(usb_ready, 1);
  const fakeusb_stats s = fake().counters();
  EXPECT_EQ(s.configurations, 1);
  EXPECT_EQ(s.claims, 1);
  EXPECT_EQ(s.open_handles, 1);
  EXPECT_EQ(s.misuses, 0);  // the fake refuses any other configuration or interface
}

TEST_F(UsbDeviceTest, RefusedConfigurationOrClaimDropsTheHandle) {
  struct Case {
    const char* what;
    int configuration;
    int claim;
    int claims_asked;
  };
  // When the configuration is refused the claim is not attempted, hence 0 claims. A refused claim
  // has been asked for once.
  for (const Case& c : {Case{"configuration refused", -1, 0, 0}, Case{"claim busy", 0, -16, 1}}) {
    SCOPED_TRACE(c.what);
    usb_handle = nullptr;
    fake().reset();
    plug_register();
    fake().refuse_configuration(c.configuration);
    fake().refuse_claim(c.claim);
    EXPECT_EQ(usb_connect(), 0);
    EXPECT_EQ(usb_handle, nullptr);
    EXPECT_EQ(usb_ready, 0);
    const fakeusb_stats s = fake().counters();
    EXPECT_EQ(s.claims, c.claims_asked);
    EXPECT_EQ(s.opens, 1);
    // The open succeeded in both cases, so the handle must have been closed again and not just
    // forgotten.
    EXPECT_EQ(s.open_handles, 0);
  }
}

// Where the register shows as a virtual COM port, the kernel's driver holds interface 0 from its attach on: the
// device can be neither configured nor claimed until the driver is detached.
TEST_F(UsbDeviceTest, AKernelDriverOnInterfaceZeroIsDetachedBeforeTheDeviceIsConfigured) {
  struct Case {
    const char* driver;
    int connected;
    int detaches;
    int claims;
  };
  for (const Case& c : {Case{"cdc_acm", 1, 1, 1}, Case{"", 1, 0, 1},
                        // another program's claim through the library is left to it
                        Case{"usbfs", 0, 0, 0}}) {
    SCOPED_TRACE(c.driver);
    usb_handle = nullptr;
    fake().reset();
    plug_register();
    fake().kernel_driver(c.driver);
    EXPECT_EQ(usb_connect(), c.connected);
    const fakeusb_stats s = fake().counters();
    EXPECT_EQ(s.driver_queries, 1);
    EXPECT_EQ(s.detaches, c.detaches);
    EXPECT_EQ(s.configurations, 1);
    EXPECT_EQ(s.claims, c.claims);
    EXPECT_EQ(s.misuses, 0);  // asked of interface 0 on the open handle
    EXPECT_EQ(s.open_handles, c.connected);
  }

  // The exchanges go on over the device taken from the driver.
  usb_handle = nullptr;
  fake().reset();
  plug_register();
  fake().kernel_driver("cdc_acm");
  ASSERT_EQ(usb_connect(), 1);
  EXPECT_EQ(usb_select_device(), 0);
}

TEST_F(UsbDeviceTest, EveryReopenReloadsTheLibrary) {
  plug_register();
  ASSERT_EQ(usb_connect(), 1);
  // Connecting while connected is a full reopen: close the handle, load the library again, open
  // the device.
  ASSERT_EQ(usb_connect(), 1);
  const fakeusb_stats s = fake().counters();
  EXPECT_EQ(s.inits, 2);
  EXPECT_EQ(s.opens, 2);
  // The order matters, because a handle must be closed by the library instance that opened it.
  EXPECT_EQ(s.closes, 1);  // the first handle was closed before the reload
  EXPECT_EQ(s.open_handles, 1);
  EXPECT_EQ(s.misuses, 0);
}

TEST_F(UsbDeviceTest, DisconnectResetsAndCloses) {
  plug_register();
  ASSERT_EQ(usb_connect(), 1);
  EXPECT_EQ(usb_disconnect(), 1);
  EXPECT_EQ(usb_handle, nullptr);
  fakeusb_stats s = fake().counters();
  EXPECT_EQ(s.resets, 1);
  EXPECT_EQ(s.closes, 1);
  EXPECT_EQ(s.open_handles, 0);

  // Without a handle nothing reaches the library.
  EXPECT_EQ(usb_disconnect(), 1);
  s = fake().counters();
  EXPECT_EQ(s.resets, 1);
  EXPECT_EQ(s.misuses, 0);
}

TEST_F(UsbDeviceTest, ReadTakesOneChunkWithTheReadTimeout) {
  plug_register();
  ASSERT_EQ(usb_connect(), 1);
  inject({0x0A, 0x41, 0x0D, 0x00, 0x00});
  std::uint8_t buffer[100] = {};
  // The result is the length of the chunk, 5, although 100 bytes were asked for. The read does not
  // wait to fill the buffer.
  EXPECT_EQ(usb_link_read(buffer, 100), 5);
  EXPECT_EQ(test_support::hex({buffer, buffer + 5}), "0A 41 0D 00 00");
  const fakeusb_stats s = fake().counters();
  EXPECT_EQ(s.last_read_size, 100);
  EXPECT_EQ(s.last_read_timeout, 5000);
}

TEST_F(UsbDeviceTest, FailedReadReopensOnceAndRetries) {
  struct Case {
    const char* what;
    int failures;
    int failure;
    int result;
    int opens;
  };
  // After one failure the retry fetches the 3 waiting bytes. After two the result is -1, not the
  // library's -5. A read of 0 bytes is handed back as it is, with no second open.
  for (const Case& c : {Case{"one failure", 1, -5, 3, 2}, Case{"two failures", 2, -5, -1, 2},
                        Case{"an empty read is no failure", 1, 0, 0, 1}}) {
    SCOPED_TRACE(c.what);
    usb_handle = nullptr;
    fake().reset();
    plug_register();
    ASSERT_EQ(usb_connect(), 1);
    // Queued before the failures, so it also shows that waiting data survives the reopen.
    inject({1, 2, 3});
    fake().fail_reads(c.failures, c.failure);
    std::uint8_t buffer[10];
    EXPECT_EQ(usb_link_read(buffer, 10), c.result);
    const fakeusb_stats s = fake().counters();
    EXPECT_EQ(s.opens, c.opens);
    EXPECT_EQ(s.misuses, 0);  // the retry goes to the new handle
    EXPECT_EQ(s.open_handles, 1);
  }
}

TEST_F(UsbDeviceTest, ReadOrWriteWithoutHandleOpensTheRegisterFirst) {
  plug_register();
  // Nothing has connected yet; the read itself has to find and open the register before it can
  // take this byte.
  inject({7});
  std::uint8_t buffer[4];
  EXPECT_EQ(usb_link_read(buffer, 4), 1);
  EXPECT_NE(usb_handle, nullptr);

  usb_drop_handle();
  const std::uint8_t byte = 0xFF;
  EXPECT_EQ(usb_link_write(&byte, 1, 5000), 1);
  // One open was made by the read and one by the write after the handle was dropped.
  EXPECT_EQ(fake().counters().opens, 2);
}

TEST_F(UsbDeviceTest, ReadOrWriteWithoutRegisterFails) {
  std::uint8_t buffer[4];
  // The attempt to open finds no device, so both calls give up with -1 and leave usb_handle null.
  EXPECT_EQ(usb_link_read(buffer, 4), -1);
  EXPECT_EQ(usb_link_write(buffer, 4, 0), -1);
  EXPECT_EQ(usb_handle, nullptr);
}

TEST_F(UsbDeviceTest, WriteTimeoutZeroMeansFiveSeconds) {
  plug_register();
  ASSERT_EQ(usb_connect(), 1);
  const std::uint8_t bytes[] = {0xFF, 0xFF};
  EXPECT_EQ(usb_link_write(bytes, 2, 0), 2);
  EXPECT_EQ(fake().counters().last_write_timeout, 5000);
  // A timeout other than 0 is passed on unchanged.
  EXPECT_EQ(usb_link_write(bytes, 2, 300), 2);
  EXPECT_EQ(fake().counters().last_write_timeout, 300);
  EXPECT_EQ(fake().written_bytes(), (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(UsbDeviceTest, FailedWriteReopensOnceAndReturnsTheRetrysResult) {
  struct Case {
    const char* what;
    int failures;
    int failure;
    int result;
  };
  // A write of 0 bytes counts as a failure, unlike a read of 0. The second result is returned as
  // it came, so two failures give 0 or -5 here, where a read would give -1.
  for (const Case& c :
       {Case{"one failure", 1, -110, 3}, Case{"nothing written, twice", 2, 0, 0}, Case{"two failures", 2, -5, -5}}) {
    SCOPED_TRACE(c.what);
    usb_handle = nullptr;
    fake().reset();
    plug_register();
    ASSERT_EQ(usb_connect(), 1);
    fake().fail_writes(c.failures, c.failure);
    const std::uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(usb_link_write(bytes, 3, 5000), c.result);
    const fakeusb_stats s = fake().counters();
    // Two opens in all three cases: one from connecting and one reopen, even when the retry fails
    // as well.
    EXPECT_EQ(s.opens, 2);
    EXPECT_EQ(s.misuses, 0);
  }
}

}  // namespace
