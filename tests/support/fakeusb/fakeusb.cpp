// A fake libusb 0.1 for the USB link's tests: the 0.1 functions over the 0.1 structures (a bus list whose
// devices carry descriptors), with the simulated register behind every device, and control functions for the
// tests (fakeusb_control.h). Bulk writes feed the register; each bulk read returns one chunk of its output.
// Nothing here waits: a read with nothing to return times out at once. Built with FAKEUSB_WITHOUT_DRIVER_NP it
// lacks the two Linux extensions usb_get_driver_np and usb_detach_kernel_driver_np, as other builds of the
// library do.
#include <usb.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fakeusb/fakeusb_control.h"
#include "platform/rtl/exceptions.h"
#include "sim_register.h"

// The flags follow the order the link must keep: configure, claim, then transfer. Nothing clears
// reset, so after a reset only a new usb_open gives a handle that can transfer.
struct usb_dev_handle {
  struct usb_device* device;
  bool configured = false;
  bool claimed = false;
  bool reset = false;  // a reset handle is only good for closing
};

struct usb_bus* usb_busses = nullptr;

namespace {

// Over USB the register sends its F reply without the ACK chunk: the link sleeps instead of waiting for it.
sim::Options usb_register_options() {
  sim::Options options;
  options.acknowledge_f = false;
  return options;
}

struct State {
  std::deque<usb_bus> busses;             // stable addresses
  std::deque<struct usb_device> devices;  // stable addresses
  std::vector<int> device_bus;            // bus index of each device
  std::set<usb_dev_handle*> handles;      // open handles
  fakeusb_stats stats{};
  std::vector<unsigned char> written;
  struct Injected {
    int due;  // the index of the first read that may return it
    std::vector<std::uint8_t> bytes;
    int result = 0;  // below 0: the read fails with it instead
  };
  std::deque<Injected> injected;
  std::vector<std::uint8_t> partial;  // the unread rest of the chunk being read
  int fail_reads_left = 0;
  int fail_reads_result = 0;
  int fail_writes_left = 0;
  int fail_writes_result = 0;
  int configuration_result = 0;
  int claim_result = 0;
  std::string kernel_driver;  // the kernel driver bound to interface 0; empty: none
  int split = 0;
  int flood_length = 0;
  unsigned char flood_byte = 0;
  int flood_due = 0;
  std::string throw_message;
  bool throw_pending = false;
  std::unique_ptr<sim::SimRegister> sim = std::make_unique<sim::SimRegister>(usb_register_options());

  // Id 0 is a real device, so "none opened" needs -1.
  State() { stats.opened_device = -1; }
  ~State() {
    for (usb_dev_handle* handle : handles) delete handle;
  }
};

// The slot itself is handed out so that fakeusb_reset can put a new State in it. References from
// state() must not be kept across that call.
std::unique_ptr<State>& state_slot() {
  static std::unique_ptr<State> s = std::make_unique<State>();
  return s;
}

State& state() {
  return *state_slot();
}

// Compares addresses without following the pointer, so a null or foreign device just gives -1.
int device_id(const struct usb_device* device) {
  State& s = state();
  for (std::size_t i = 0; i < s.devices.size(); ++i)
    if (&s.devices[i] == device) return static_cast<int>(i);
  return -1;
}

// A transfer needs an open, configured and claimed handle that was not reset.
bool usable(usb_dev_handle* handle) {
  State& s = state();
  // The lookup has to come first: a closed handle is already deleted, and its flags may not be
  // read.
  return s.handles.count(handle) != 0 && handle->configured && handle->claimed && !handle->reset;
}

int misuse() {
  ++state().stats.misuses;
  return -EINVAL;
}

// Forgets the lists the last scan built, as a freshly loaded library would.
void unlink_lists() {
  State& s = state();
  // Only the links are cut. The buses and devices stay in the state, and the next scans join them
  // again.
  usb_busses = nullptr;
  for (usb_bus& bus : s.busses) {
    bus.next = bus.prev = nullptr;
    bus.devices = nullptr;
  }
  for (struct usb_device& device : s.devices) device.next = device.prev = nullptr;
}

}  // namespace

extern "C" {

// --- libusb 0.1 ----------------------------------------------------------------------------------------------

void usb_init(void) {
  ++state().stats.inits;
  unlink_lists();
}

void usb_set_debug(int) {}

char* usb_strerror(void) {
  return const_cast<char*>("fake libusb error");
}

// Relinks the whole list from the start, so a bus added since the last scan appears at its end.
// The result is the total number of buses, not the number of changes.
int usb_find_busses(void) {
  State& s = state();
  ++s.stats.bus_scans;
  usb_bus* previous = nullptr;
  for (usb_bus& bus : s.busses) {
    bus.prev = previous;
    bus.next = nullptr;
    if (previous != nullptr)
      previous->next = &bus;
    else
      usb_busses = &bus;
    previous = &bus;
  }
  return static_cast<int>(s.busses.size());
}

// Builds a separate list for each bus. With device_bus {0, 1, 0}, bus 0 lists devices 0 and 2, and
// bus 1 lists device 1. The result counts the devices of all buses.
int usb_find_devices(void) {
  State& s = state();
  ++s.stats.device_scans;
  for (std::size_t b = 0; b < s.busses.size(); ++b) {
    struct usb_device* previous = nullptr;
    s.busses[b].devices = nullptr;
    for (std::size_t d = 0; d < s.devices.size(); ++d) {
      if (s.device_bus[d] != static_cast<int>(b)) continue;
      struct usb_device& device = s.devices[d];
      device.prev = previous;
      device.next = nullptr;
      if (previous != nullptr)
        previous->next = &device;
      else
        s.busses[b].devices = &device;
      previous = &device;
    }
  }
  return static_cast<int>(s.devices.size());
}

struct usb_bus* usb_get_busses(void) {
  return usb_busses;
}

usb_dev_handle* usb_open(struct usb_device* device) {
  State& s = state();
  const int id = device_id(device);
  if (id < 0) {
    misuse();
    return nullptr;
  }
  auto* handle = new usb_dev_handle{device};
  // The state owns the handle until usb_close; handles still open are deleted with the state.
  s.handles.insert(handle);
  ++s.stats.opens;
  s.stats.opened_device = id;
  return handle;
}

int usb_close(usb_dev_handle* handle) {
  State& s = state();
  // Erasing first tells whether the handle is open, so closing it twice counts as a misuse and
  // does not delete it again.
  if (s.handles.erase(handle) == 0) return misuse();
  delete handle;
  ++s.stats.closes;
  return 0;
}

struct usb_device* usb_device(usb_dev_handle* handle) {
  return state().handles.count(handle) != 0 ? handle->device : nullptr;
}

int usb_set_configuration(usb_dev_handle* handle, int configuration) {
  State& s = state();
  ++s.stats.configurations;
  if (s.handles.count(handle) == 0 || configuration != 1) return misuse();
  if (s.configuration_result < 0) return s.configuration_result;
  // The kernel does not configure a device while a driver holds one of its interfaces.
  if (!s.kernel_driver.empty()) return -EBUSY;
  handle->configured = true;
  return 0;
}

int usb_claim_interface(usb_dev_handle* handle, int interface) {
  State& s = state();
  ++s.stats.claims;
  if (s.handles.count(handle) == 0 || !handle->configured || interface != 0) return misuse();
  if (s.claim_result < 0) return s.claim_result;
  if (!s.kernel_driver.empty()) return -EBUSY;
  handle->claimed = true;
  return 0;
}

int usb_release_interface(usb_dev_handle* handle, int) {
  if (state().handles.count(handle) == 0) return misuse();
  // The configuration stays, so the interface can be claimed again without setting it anew.
  handle->claimed = false;
  return 0;
}

int usb_reset(usb_dev_handle* handle) {
  State& s = state();
  ++s.stats.resets;
  if (s.handles.count(handle) == 0) return misuse();
  handle->reset = true;
  return 0;
}

int usb_bulk_write(usb_dev_handle* handle, int ep, const char* bytes, int size, int timeout) {
  State& s = state();
  ++s.stats.writes;
  s.stats.last_write_timeout = timeout;
  // Checked before the injected failures, so a wrong call does not use one up.
  if (!usable(handle) || ep != 0x01 || bytes == nullptr || size < 0) return misuse();
  if (s.fail_writes_left > 0) {
    --s.fail_writes_left;
    // A failed write leaves no trace: its bytes are neither recorded nor fed to the register.
    return s.fail_writes_result;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes);
  s.written.insert(s.written.end(), data, data + size);
  s.sim->feed(data, static_cast<std::size_t>(size));
  return size;
}

int usb_bulk_read(usb_dev_handle* handle, int ep, char* bytes, int size, int timeout) {
  State& s = state();
  const int index = s.stats.reads++;
  s.stats.last_read_size = size;
  s.stats.last_read_timeout = timeout;
  if (!usable(handle) || ep != 0x81 || bytes == nullptr || size < 0) return misuse();
  if (s.throw_pending) {
    s.throw_pending = false;
    throw Exception(s.throw_message);
  }
  if (s.fail_reads_left > 0) {
    --s.fail_reads_left;
    return s.fail_reads_result;
  }
  if (s.flood_length > 0 && index >= s.flood_due) {
    const int n = std::min(size, s.flood_length);
    std::memset(bytes, s.flood_byte, static_cast<std::size_t>(n));
    return n;
  }
  if (s.partial.empty()) {
    if (!s.injected.empty() && s.injected.front().due <= index) {
      State::Injected next = std::move(s.injected.front());
      s.injected.pop_front();
      if (next.result < 0) return next.result;
      s.partial = std::move(next.bytes);
    } else if (s.sim->has_output()) {
      s.partial = s.sim->take_chunk();
    } else {
      return -ETIMEDOUT;
    }
  }
  // A chunk larger than the read, or than the split size, is read in several pieces.
  std::size_t n = std::min(s.partial.size(), static_cast<std::size_t>(size));
  if (s.split > 0) n = std::min(n, static_cast<std::size_t>(s.split));
  // An injected empty chunk is a read that brings nothing: its data() may be null.
  std::copy_n(s.partial.begin(), n, bytes);
  s.partial.erase(s.partial.begin(), s.partial.begin() + static_cast<std::ptrdiff_t>(n));
  return static_cast<int>(n);
}

#ifndef FAKEUSB_WITHOUT_DRIVER_NP
int usb_get_driver_np(usb_dev_handle* handle, int interface, char* name, unsigned int length) {
  State& s = state();
  ++s.stats.driver_queries;
  if (s.handles.count(handle) == 0 || interface != 0 || name == nullptr || length == 0) return misuse();
  if (s.kernel_driver.empty()) return -ENODATA;
  const std::size_t n = std::min<std::size_t>(s.kernel_driver.size(), length - 1);
  std::memcpy(name, s.kernel_driver.data(), n);
  name[n] = '\0';
  return 0;
}

int usb_detach_kernel_driver_np(usb_dev_handle* handle, int interface) {
  State& s = state();
  if (s.handles.count(handle) == 0 || interface != 0) return misuse();
  if (s.kernel_driver.empty()) return -ENODATA;
  s.kernel_driver.clear();
  ++s.stats.detaches;
  return 0;
}
#endif

// The rest of what the real library exports among the names the link resolves. The link never calls them.
int usb_get_string(usb_dev_handle*, int, int, char*, size_t) {
  // Counting these calls as misuses makes an unexpected one visible in the counters.
  return misuse();
}
int usb_get_string_simple(usb_dev_handle*, int, char*, size_t) {
  return misuse();
}
int usb_get_descriptor_by_endpoint(usb_dev_handle*, int, unsigned char, unsigned char, void*, int) {
  return misuse();
}
int usb_get_descriptor(usb_dev_handle*, unsigned char, unsigned char, void*, int) {
  return misuse();
}
int usb_interrupt_write(usb_dev_handle*, int, const char*, int, int) {
  return misuse();
}
int usb_interrupt_read(usb_dev_handle*, int, char*, int, int) {
  return misuse();
}
int usb_control_msg(usb_dev_handle*, int, int, int, int, char*, int, int) {
  return misuse();
}
int usb_set_altinterface(usb_dev_handle*, int) {
  return misuse();
}
int usb_resetep(usb_dev_handle*, unsigned int) {
  return misuse();
}
int usb_clear_halt(usb_dev_handle*, unsigned int) {
  return misuse();
}

// --- control -------------------------------------------------------------------------------------------------

void fakeusb_reset(void) {
  // The list head points into the state about to be destroyed, so it is cleared too. Handles,
  // device pointers and the register from before the reset are invalid afterwards.
  usb_busses = nullptr;
  state_slot() = std::make_unique<State>();
}

int fakeusb_add_bus(void) {
  State& s = state();
  usb_bus& bus = s.busses.emplace_back();
  // Names start at one while indexes start at zero: the bus with index 0 is "001".
  std::snprintf(bus.dirname, sizeof bus.dirname, "%03zu", s.busses.size());
  bus.location = static_cast<std::uint32_t>(s.busses.size());
  return static_cast<int>(s.busses.size()) - 1;
}

int fakeusb_add_device(int bus, unsigned vendor, unsigned product) {
  State& s = state();
  // An unknown bus adds nothing and gives -1. A device that is added shows up in its bus's list
  // only after the next usb_find_devices.
  if (bus < 0 || bus >= static_cast<int>(s.busses.size())) return -1;
  struct usb_device& device = s.devices.emplace_back();
  // Runs parallel to devices, so both must grow together.
  s.device_bus.push_back(bus);
  device.bus = &s.busses[static_cast<std::size_t>(bus)];
  device.devnum = static_cast<std::uint8_t>(s.devices.size());
  std::snprintf(device.filename, sizeof device.filename, "%03u", static_cast<unsigned>(device.devnum));
  device.descriptor.bLength = USB_DT_DEVICE_SIZE;
  device.descriptor.bDescriptorType = USB_DT_DEVICE;
  device.descriptor.bcdUSB = 0x0200;
  device.descriptor.bMaxPacketSize0 = 64;
  device.descriptor.idVendor = static_cast<std::uint16_t>(vendor);
  device.descriptor.idProduct = static_cast<std::uint16_t>(product);
  device.descriptor.bNumConfigurations = 1;
  return static_cast<int>(s.devices.size()) - 1;
}

void fakeusb_fail_reads(int count, int result) {
  // Replaces the count left from an earlier call instead of adding to it; 0 ends the failures.
  state().fail_reads_left = count;
  state().fail_reads_result = result;
}

void fakeusb_fail_writes(int count, int result) {
  state().fail_writes_left = count;
  state().fail_writes_result = result;
}

void fakeusb_refuse_configuration(int result) {
  state().configuration_result = result;
}
void fakeusb_refuse_claim(int result) {
  state().claim_result = result;
}
void fakeusb_kernel_driver(const char* name) {
  state().kernel_driver = name != nullptr ? name : "";
}
void fakeusb_split_replies(int piece) {
  state().split = std::max(piece, 0);
}

void fakeusb_flood(int length, unsigned char byte, int after_reads) {
  state().flood_length = std::max(length, 0);
  state().flood_byte = byte;
  // With 5 reads done and after_reads 2 this gives 7: the reads numbered 5 and 6 go on as usual,
  // and the flood starts with number 7.
  state().flood_due = state().stats.reads + std::max(after_reads, 0);
}

void fakeusb_inject(const unsigned char* bytes, int length, int after_reads) {
  // A length of 0 is allowed and queues an empty chunk, which makes one read return 0 instead of
  // timing out.
  if (bytes == nullptr || length < 0) return;
  State& s = state();
  // The bytes are copied, so the caller's buffer may go at once.
  s.injected.push_back({s.stats.reads + std::max(after_reads, 0), {bytes, bytes + length}});
}

void fakeusb_inject_failure(int result, int after_reads) {
  State& s = state();
  // A result of 0 or more becomes -1, because usb_bulk_read recognises a queued failure by its
  // negative result.
  s.injected.push_back({s.stats.reads + std::max(after_reads, 0), {}, std::min(result, -1)});
}

void fakeusb_throw_on_read(const char* message) {
  state().throw_message = message != nullptr ? message : "";
  state().throw_pending = true;
}

void fakeusb_get_stats(fakeusb_stats* out) {
  if (out == nullptr) return;
  *out = state().stats;
  // Filled in here from the set of handles; the stored counters do not keep it up to date.
  out->open_handles = static_cast<int>(state().handles.size());
}

// Call it with a null buffer to learn the size, then again to copy. The result is the full count
// even when size cuts the copy short.
std::size_t fakeusb_written(unsigned char* out, std::size_t size) {
  const std::vector<unsigned char>& w = state().written;
  if (out != nullptr) std::memcpy(out, w.data(), std::min(size, w.size()));
  return w.size();
}

// The state keeps ownership; the pointer dies with the next fakeusb_new_sim or fakeusb_reset.
sim::SimRegister* fakeusb_sim(void) {
  return state().sim.get();
}

void fakeusb_new_sim(const sim::Options* options) {
  state().sim = std::make_unique<sim::SimRegister>(options != nullptr ? *options : usb_register_options());
  // The unread rest of a chunk goes with the old register, while queued injections, fault settings
  // and counters stay.
  state().partial.clear();
}

}  // extern "C"
