#include "link/usb.h"

#include <usb.h>

#include <cstring>
#include <string>

#include "link/codepage.h"
#include "link/command.h"
#include "link/frame.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sleep.h"

const char* const libusb_entry_names[libusb_entry_count] = {
    "usb_open",
    "usb_close",
    "usb_get_string",
    "usb_get_string_simple",
    "usb_get_descriptor_by_endpoint",
    "usb_get_descriptor",
    "usb_bulk_write",
    "usb_bulk_read",
    "usb_interrupt_write",
    "usb_interrupt_read",
    "usb_control_msg",
    "usb_set_configuration",
    "usb_claim_interface",
    "usb_release_interface",
    "usb_set_altinterface",
    "usb_resetep",
    "usb_clear_halt",
    "usb_reset",
    "usb_reset_ex",
    "usb_strerror",
    "usb_init",
    "usb_set_debug",
    "usb_find_busses",
    "usb_find_devices",
    "usb_device",
    "usb_get_busses",
    "usb_install_service_np",
    "usb_uninstall_service_np",
    "usb_install_driver_np",
    "usb_get_version",
    "usb_isochronous_setup_async",
    "usb_bulk_setup_async",
    "usb_interrupt_setup_async",
    "usb_submit_async",
    "usb_reap_async",
    "usb_free_async",
    "usb_get_driver_np",
    "usb_detach_kernel_driver_np",
};

HMODULE libusb_module = nullptr;
FARPROC libusb_entry_points[libusb_entry_count] = {};
usb_dev_handle* usb_handle = nullptr;
// Cleared at the start of each reopen and set to 1 once both the configuration and the interface
// claim have succeeded.
std::uint8_t usb_ready = 0;

namespace {

// Indexes into libusb_entry_points of the functions the link calls.
enum entry : std::size_t {
  entry_open = 0,
  entry_close = 1,
  entry_bulk_write = 6,
  entry_bulk_read = 7,
  entry_set_configuration = 11,
  entry_claim_interface = 12,
  entry_reset = 17,
  entry_init = 20,
  entry_find_busses = 22,
  entry_find_devices = 23,
  entry_get_busses = 25,
  entry_get_driver = 36,
  entry_detach_kernel_driver = 37,
};

// The wrappers' result when a function is missing.
constexpr int missing = -2;

// The compiler cannot check the cast, so the type a wrapper names here must match the library's
// own signature. Null when the library or the name was not found.
template <typename Function>
Function* resolved(entry index) {
  return reinterpret_cast<Function*>(libusb_entry_points[index]);
}

usb_question_hook ask_hook;
usb_terminate_hook terminate_hook;

// Reply areas and the bounds of the command texts.
constexpr int select_read_size = 100;
// Must not exceed reply_buffer_size, since F and B read straight into reply_buffer.
constexpr int reply_read_size = 1500;
constexpr int r_area_size = 100;
constexpr int select_attempts = 5;
constexpr int exchange_attempts = 10;
// A B exchange gives up waiting for a read that starts with LF after a reply area's worth of reads.
constexpr int b_read_limit = static_cast<int>(reply_buffer_size);

// The result of the write is dropped; a lost run is noticed only when the read after it brings no
// usable reply.
void write_run(const std::uint8_t* bytes, std::size_t length) {
  usb_link_write(bytes, static_cast<int>(length), usb_timeout_ms);
}

template <std::size_t N>
void write_run(const std::uint8_t (&run)[N]) {
  write_run(run, N);
}

// Where a reply's text ends, and whether it can be taken.
enum class reply_shape { complete, pad_before_cr, incomplete };

struct reply_end {
  reply_shape shape;
  int cr;  // index of the CR when complete
};

// What an exchange asks of its reply's bytes.
struct reply_rules {
  bool pad_fails;    // a PAD before the CR spoils the reply
  bool crc_follows;  // the two CRC bytes behind the CR are checked, so they must have arrived
};
constexpr reply_rules f_rules{true, false};
constexpr reply_rules b_rules{true, true};
constexpr reply_rules r_rules{false, true};

// Looks for the CR among the n bytes from byte 1 on. A reply whose CRC is checked is complete only when its two
// CRC bytes arrived in the same read; bytes beyond n are left from earlier replies and are never taken for it.
reply_end find_reply_end(const std::uint8_t* bytes, int n, reply_rules rules) {
  for (int i = 1; i < n; ++i) {
    if (bytes[i] == control_byte::CR) {
      if (rules.crc_follows && i + 2 >= n) return {reply_shape::incomplete, 0};
      return {reply_shape::complete, i};
    }
    if (rules.pad_fails && bytes[i] == control_byte::PAD) return {reply_shape::pad_before_cr, 0};
  }
  return {reply_shape::incomplete, 0};
}

// Feeds the text, the CR and the two CRC bytes behind it; true when the reply is intact.
bool crc_matches(const std::uint8_t* bytes, int cr) {
  // The register is shared, so it is cleared first. Feeding starts at byte 1 because build_frame
  // leaves the LF out of the CRC too; with the CR at 3, bytes 1 to 5 go in and an intact reply
  // leaves zero.
  crc_feed(1, 0);
  for (int i = 1; i <= cr + 2; ++i) crc_feed(0, bytes[i]);
  return crc_register.hi == 0 && crc_register.lo == 0;
}

void write_frame(const std::string& text) {
  // Room for LF, the longest text, CR and two CRC bytes. The length limits in the two command
  // builders are what keep build_frame inside this array.
  std::uint8_t frame[max_fb_command_length + 4];
  build_frame(text.c_str(), frame);
  write_run(link_run::pad11);
  write_run(frame, text.size() + 4);
}

int no_reply() {
  write_run(link_run::short_deselect);
  return link_status::no_reply;
}

}  // namespace

// --- Library layer -------------------------------------------------------------------------------------------

void load_libusb() {
  // Callers close the open handle before this: usb_close lives in the library that is unloaded
  // here.
  if (libusb_module != nullptr) FreeLibrary(libusb_module);
  // Pointers into a freed library must never be called.
  for (FARPROC& p : libusb_entry_points) p = nullptr;
  libusb_module = LoadLibraryA(libusb_file_name);
  if (libusb_module == nullptr) return;
  // A name the library lacks leaves a null pointer, which its wrapper turns into a failure result
  // instead of a call.
  for (std::size_t i = 0; i < libusb_entry_count; ++i)
    libusb_entry_points[i] = GetProcAddress(libusb_module, libusb_entry_names[i]);
  // libusb must be initialised before its buses are scanned, and again after each load.
  if (auto init = resolved<void()>(entry_init)) init();
}

// Null stands both for a device that would not open and for a missing function; the integer
// wrappers use a negative result, so callers' tests for failure cover the missing case as well.
usb_dev_handle* call_usb_open(struct usb_device* device) {
  auto f = resolved<usb_dev_handle*(struct usb_device*)>(entry_open);
  return f != nullptr ? f(device) : nullptr;
}

int call_usb_close(usb_dev_handle* handle) {
  auto f = resolved<int(usb_dev_handle*)>(entry_close);
  return f != nullptr ? f(handle) : missing;
}

int call_usb_bulk_write(usb_dev_handle* handle, int endpoint, const char* bytes, int size, int timeout) {
  auto f = resolved<int(usb_dev_handle*, int, const char*, int, int)>(entry_bulk_write);
  return f != nullptr ? f(handle, endpoint, bytes, size, timeout) : missing;
}

int call_usb_bulk_read(usb_dev_handle* handle, int endpoint, char* bytes, int size, int timeout) {
  auto f = resolved<int(usb_dev_handle*, int, char*, int, int)>(entry_bulk_read);
  return f != nullptr ? f(handle, endpoint, bytes, size, timeout) : missing;
}

int call_usb_set_configuration(usb_dev_handle* handle, int configuration) {
  auto f = resolved<int(usb_dev_handle*, int)>(entry_set_configuration);
  return f != nullptr ? f(handle, configuration) : missing;
}

int call_usb_claim_interface(usb_dev_handle* handle, int interface) {
  auto f = resolved<int(usb_dev_handle*, int)>(entry_claim_interface);
  return f != nullptr ? f(handle, interface) : missing;
}

int call_usb_reset(usb_dev_handle* handle) {
  auto f = resolved<int(usb_dev_handle*)>(entry_reset);
  return f != nullptr ? f(handle) : missing;
}

int call_usb_find_busses() {
  auto f = resolved<int()>(entry_find_busses);
  return f != nullptr ? f() : missing;
}

int call_usb_find_devices() {
  auto f = resolved<int()>(entry_find_devices);
  return f != nullptr ? f() : missing;
}

struct usb_bus* call_usb_get_busses() {
  auto f = resolved<struct usb_bus*()>(entry_get_busses);
  return f != nullptr ? f() : nullptr;
}

int call_usb_get_driver_np(usb_dev_handle* handle, int interface, char* name, unsigned int length) {
  auto f = resolved<int(usb_dev_handle*, int, char*, unsigned int)>(entry_get_driver);
  return f != nullptr ? f(handle, interface, name, length) : missing;
}

int call_usb_detach_kernel_driver_np(usb_dev_handle* handle, int interface) {
  auto f = resolved<int(usb_dev_handle*, int)>(entry_detach_kernel_driver);
  return f != nullptr ? f(handle, interface) : missing;
}

// --- Device layer --------------------------------------------------------------------------------------------

namespace {

// Where the register shows as a virtual COM port, the kernel's driver binds it on attach, and while a driver
// holds interface 0 the device can be neither configured nor claimed; the kernel binds it again at the next
// attach. "usbfs" is another program's claim through the library, and stays that program's.
void detach_kernel_driver(usb_dev_handle* handle) {
  char driver[256] = {};
  if (call_usb_get_driver_np(handle, usb_interface, driver, sizeof driver) != 0) return;
  driver[sizeof driver - 1] = '\0';
  if (std::strcmp(driver, "usbfs") == 0) return;
  call_usb_detach_kernel_driver_np(handle, usb_interface);
}

}  // namespace

void usb_drop_handle() {
  if (usb_handle != nullptr) call_usb_close(usb_handle);
  // Cleared whatever the close returned, so the same handle is not closed twice.
  usb_handle = nullptr;
}

// Gives the first device with the register's vendor and product ids, or null. The pointer belongs
// to the library's bus list: do not free it or keep it across load_libusb.
struct usb_device* usb_find_register() {
  for (struct usb_bus* bus = call_usb_get_busses(); bus != nullptr; bus = bus->next) {
    for (struct usb_device* device = bus->devices; device != nullptr; device = device->next) {
      if (device->descriptor.idVendor == usb_vendor_id && device->descriptor.idProduct == usb_product_id) return device;
    }
  }
  return nullptr;
}

usb_dev_handle* usb_open_register() {
  struct usb_device* device = usb_find_register();
  return device != nullptr ? call_usb_open(device) : nullptr;
}

usb_dev_handle* usb_reopen() {
  usb_ready = 0;
  usb_drop_handle();
  load_libusb();
  call_usb_find_busses();
  call_usb_find_devices();
  usb_handle = usb_open_register();
  if (usb_handle == nullptr) return nullptr;
  detach_kernel_driver(usb_handle);
  int r = call_usb_set_configuration(usb_handle, usb_configuration);
  if (r >= 0) r = call_usb_claim_interface(usb_handle, usb_interface);
  if (r < 0)
    usb_drop_handle();
  else
    usb_ready = 1;
  return usb_handle;
}

// Gives the number of bytes read, or -1. Only a negative result leads to a reopen and one second
// try; an empty read comes back as 0, which the exchanges treat as no reply.
int usb_link_read(std::uint8_t* buffer, int size) {
  if (usb_handle == nullptr && usb_reopen() == nullptr) return -1;
  char* bytes = reinterpret_cast<char*>(buffer);
  int r = call_usb_bulk_read(usb_handle, usb_ep_in, bytes, size, usb_timeout_ms);
  if (r >= 0) return r;
  if (usb_reopen() == nullptr) return -1;
  r = call_usb_bulk_read(usb_handle, usb_ep_in, bytes, size, usb_timeout_ms);
  return r >= 0 ? r : -1;
}

// Unlike the read, a result of 0 also counts as a failure and leads to the reopen. The second
// write's result is returned as it is, so it may be 0 or negative. A timeout of 0 means the
// default one.
int usb_link_write(const std::uint8_t* bytes, int length, int timeout_ms) {
  if (usb_handle == nullptr && usb_reopen() == nullptr) return -1;
  if (timeout_ms == 0) timeout_ms = usb_timeout_ms;
  const char* data = reinterpret_cast<const char*>(bytes);
  const int r = call_usb_bulk_write(usb_handle, usb_ep_out, data, length, timeout_ms);
  if (r > 0) return r;
  if (usb_reopen() == nullptr) return -1;
  return call_usb_bulk_write(usb_handle, usb_ep_out, data, length, timeout_ms);
}

// Forces a fresh connection even when one is open, since usb_reopen drops the old handle first.
// Gives 1 when the register is ready for transfers, else 0 with no handle left.
int usb_connect() {
  usb_ready = 0;
  usb_handle = usb_reopen();
  if (usb_handle == nullptr || usb_ready == 0) {
    usb_drop_handle();
    return 0;
  }
  return 1;
}

// Resets the device while the handle is still open, then closes it. The result is 1 whatever the
// two calls returned.
int usb_disconnect() {
  // Without a handle there is nothing to reset; the library must not be handed a null handle.
  if (usb_handle != nullptr) call_usb_reset(usb_handle);
  usb_drop_handle();
  return 1;
}

// --- Protocol layer ------------------------------------------------------------------------------------------

void usb_set_fault_hooks(usb_question_hook ask, usb_terminate_hook terminate) {
  ask_hook = std::move(ask);
  terminate_hook = std::move(terminate);
}

// Wakes the register in up to five rounds, each a select between two pad runs followed by one
// read. Gives 0 with the answer in reply_buffer, or no_answer after a deselect. Every exchange
// calls it before each frame, so the buffer is overwritten at each attempt.
int usb_select_device() {
  try {
    // The register sits alone on its cable: the address is always 0 1.
    const std::uint8_t select[] = {control_byte::DC1, control_byte::DC1, '0', '1'};
    for (int attempt = 0; attempt < select_attempts; ++attempt) {
      write_run(link_run::pad10);
      write_run(select);
      write_run(link_run::pad10);
      const int n = usb_link_read(reply_buffer, select_read_size);
      // The length is tested first: after an empty read the buffer still holds an earlier reply,
      // whose LF would pass for an answer.
      if (n <= 0 || reply_buffer[0] != control_byte::LF) continue;
      bool answered = false;
      for (int i = 0; i < n; ++i) {
        if (reply_buffer[i] == control_byte::CR) {
          answered = true;
          break;
        }
        // Padding before any CR means the answer has no end; the round is given up and the select
        // sent again.
        if (reply_buffer[i] == control_byte::PAD) break;
      }
      if (!answered) continue;
      write_run(link_run::ack);
      return 0;
    }
    write_run(link_run::short_deselect);
    return link_status::no_answer;
  } catch (const Exception& e) {
    // The kind of fault is told by the exception's message text. The program is stopped only if
    // both hooks are set and the question is answered with yes; otherwise the fault is just a
    // missing answer to the caller.
    if (e.Message == "EAccessViolation" && ask_hook &&
        ask_hook("Остановить приложение?"_a, "Ошибка физического подключения к USB!"_a) && terminate_hook)
      terminate_hook();
    return link_status::no_answer;
  }
}

int usb_exchange_f(int device, const char* data, int mode, int translate) {
  if (!valid_mode(mode)) return link_status::bad_mode;
  if (!valid_device(device)) return link_status::bad_parameter;
  const auto command = fb_command_text('F', data, translate);
  if (!command) return link_status::bad_parameter;
  const std::string& text = *command;

  write_run(link_run::pad11);
  bool error_reply = false;
  bool accepted = false;
  for (int attempt = 0; attempt < exchange_attempts && !accepted; ++attempt) {
    if (usb_select_device() != 0) return link_status::no_answer;
    write_frame(text);
    Sleep(1000);
    const int n = usb_link_read(reply_buffer, reply_read_size);
    if (n <= 0) return no_reply();
    error_reply = false;
    if (reply_buffer[0] != control_byte::LF) continue;
    const reply_end end = find_reply_end(reply_buffer, n, f_rules);
    if (end.shape != reply_shape::complete) return no_reply();
    write_run(link_run::ack);
    error_reply = reply_buffer[1] == 'E';
    accepted = !error_reply;
  }
  write_run(link_run::fb_closing);
  if (accepted) return static_cast<int>(text.size() + 4);
  return error_reply ? link_status::error_reply : link_status::no_reply;
}

int usb_exchange_b(int /*device*/, const char* data, int /*mode*/, int translate) {
  const auto command = fb_command_text('B', data, translate);
  if (!command) return link_status::bad_parameter;
  const std::string& text = *command;

  write_run(link_run::pad11);
  bool accepted = false;
  for (int attempt = 0; attempt < exchange_attempts && !accepted; ++attempt) {
    if (usb_select_device() != 0) return link_status::no_answer;
    write_frame(text);
    // The first read of a pair brings the register's ACK; the reply follows in the second.
    int n = 0;
    for (int reads = 0;; reads += 2) {
      if (reads >= b_read_limit) return no_reply();
      if (usb_link_read(reply_buffer, reply_read_size) <= 0) return no_reply();
      n = usb_link_read(reply_buffer, reply_read_size);
      if (n <= 0) return no_reply();
      if (reply_buffer[0] == control_byte::LF) break;
    }
    const reply_end end = find_reply_end(reply_buffer, n, b_rules);
    if (end.shape != reply_shape::complete) return no_reply();
    if (!crc_matches(reply_buffer, end.cr)) return link_status::crc_error;
    write_run(link_run::ack);
    accepted = reply_buffer[1] != 'E';
  }
  write_run(link_run::fb_closing);
  return accepted ? static_cast<int>(text.size() + 4) : link_status::error_reply;
}

int usb_exchange_r(int device, int table, int row, std::uint8_t* out, int mode, int translate) {
  if (!valid_mode(mode)) return link_status::bad_mode;
  if (!valid_device(device)) return link_status::bad_parameter;
  const auto command = r_command_text(table, row);
  if (!command) return link_status::bad_parameter;
  const std::string& text = *command;

  std::uint8_t area[r_area_size];
  write_run(link_run::pad11);
  bool accepted = false;
  int cr = 0;
  for (int attempt = 0; attempt < exchange_attempts && !accepted; ++attempt) {
    if (usb_select_device() != 0) return link_status::no_answer;
    write_frame(text);
    // The first read brings the register's ACK and is not looked at.
    if (usb_link_read(area, r_area_size) <= 0) return no_reply();
    const int n = usb_link_read(area, r_area_size);
    if (n <= 0) return no_reply();
    const reply_end end = find_reply_end(area, n, r_rules);
    if (end.shape != reply_shape::complete) return no_reply();
    if (!crc_matches(area, end.cr)) return link_status::crc_error;
    write_run(link_run::ack);
    accepted = area[1] != 'E';
    cr = end.cr;
  }
  write_run(link_run::r_closing);
  if (!accepted) return link_status::error_reply;
  for (int i = 1; i <= cr; ++i) out[i - 1] = translate != 0 ? translate_from_device(area[i]) : area[i];
  out[cr - 1] = 0;
  return cr;
}
