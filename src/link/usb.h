// The USB half of the register link over libusb 0.1, loaded by name at run time: the library layer (one wrapper
// per function the link calls), the device layer (find, open, reopen, bulk read and write) and the protocol layer
// (select and the F, B and R exchanges). Results follow link_status (link/frame.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/rtl/text.h"
#include "platform/win/dynlib.h"

struct usb_bus;
struct usb_device;
struct usb_dev_handle;

// The register's USB identity.
inline constexpr std::uint16_t usb_vendor_id = 0x0483;
inline constexpr std::uint16_t usb_product_id = 0x5740;
inline constexpr int usb_configuration = 1;
inline constexpr int usb_interface = 0;
inline constexpr int usb_ep_out = 0x01;
inline constexpr int usb_ep_in = 0x81;
inline constexpr int usb_timeout_ms = 5000;

// The file name of the libusb 0.1 library.
inline constexpr const char* libusb_file_name = "libusb-0.1.so.4";

// The library's functions, resolved by name in this order; a name the library does not export stays missing.
// The last two are Linux extensions of libusb 0.1.12, which other builds of the library lack.
inline constexpr std::size_t libusb_entry_count = 38;
extern const char* const libusb_entry_names[libusb_entry_count];

// --- Library layer -------------------------------------------------------------------------------------------

extern HMODULE libusb_module;                            // 0 when not loaded
extern FARPROC libusb_entry_points[libusb_entry_count];  // nullptr: missing

// Frees the library when loaded, loads it again, resolves the names and calls usb_init when it was found.
void load_libusb();

usb_dev_handle* call_usb_open(struct usb_device* device);  // 0 when missing
int call_usb_close(usb_dev_handle* handle);                // -2 when missing (so are the ones below)
int call_usb_bulk_write(usb_dev_handle* handle, int endpoint, const char* bytes, int size, int timeout);
int call_usb_bulk_read(usb_dev_handle* handle, int endpoint, char* bytes, int size, int timeout);
int call_usb_set_configuration(usb_dev_handle* handle, int configuration);
int call_usb_claim_interface(usb_dev_handle* handle, int interface);
int call_usb_reset(usb_dev_handle* handle);
int call_usb_find_busses();
int call_usb_find_devices();
struct usb_bus* call_usb_get_busses();  // nullptr when missing
// 0 with the name of the kernel driver bound to the interface in name (length bytes, NUL-terminated); a
// negative error when none is bound; -2 when missing.
int call_usb_get_driver_np(usb_dev_handle* handle, int interface, char* name, unsigned int length);
int call_usb_detach_kernel_driver_np(usb_dev_handle* handle, int interface);  // -2 when missing

// --- Device layer --------------------------------------------------------------------------------------------

extern usb_dev_handle* usb_handle;  // the opened register; 0 when none
extern std::uint8_t usb_ready;      // 1 once configuration 1 is set and interface 0 claimed on usb_handle

void usb_drop_handle();
// The first device, in bus order, whose descriptor carries the register's vendor and product.
struct usb_device* usb_find_register();
usb_dev_handle* usb_open_register();
// Drops the handle, reloads the library, rescans the busses and opens and claims the register afresh, after
// taking interface 0 from a kernel driver that holds it (the virtual COM port's).
usb_dev_handle* usb_reopen();
// A failed transfer reopens the device once and repeats itself.
int usb_link_read(std::uint8_t* buffer, int size);
int usb_link_write(const std::uint8_t* bytes, int length, int timeout_ms);  // timeout 0 means usb_timeout_ms
int usb_connect();     // 1 when the register is open and ready, else 0
int usb_disconnect();  // 1

// --- Protocol layer ------------------------------------------------------------------------------------------

// Replies of the select, F and B stand in reply_buffer as read: LF at byte 0, the text from byte 1.
int usb_select_device();
int usb_exchange_f(int device, const char* data, int mode, int translate);
int usb_exchange_b(int device, const char* data, int mode, int translate);
// out (at least 100 bytes) receives the reply text with a NUL in place of its CR; the result counts the CR.
int usb_exchange_r(int device, int table, int row, std::uint8_t* out, int mode, int translate);

// The select asks this Yes/No question when a failure inside it carried the message "EAccessViolation"; Yes ends
// the application through the terminate hook. The application installs both at start; by default nothing is
// asked and the answer is No. Empty hooks restore the default.
using usb_question_hook = std::function<bool(const AnsiString& text, const AnsiString& caption)>;
using usb_terminate_hook = std::function<void()>;
void usb_set_fault_hooks(usb_question_hook ask, usb_terminate_hook terminate);
