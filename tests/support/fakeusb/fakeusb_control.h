// The test side of the fake libusb 0.1: its control functions, reached by loading the fake under the real
// library's name. The link frees and reloads the library at every reopen; the reference held here keeps the
// fake, and so its devices and counters, alive for the whole test.
#pragma once

#include <dlfcn.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

extern "C" {

// What the fake saw since the last fakeusb_reset.
struct fakeusb_stats {
  int inits;           // usb_init calls
  int bus_scans;       // usb_find_busses calls
  int device_scans;    // usb_find_devices calls
  int opens;           // handles handed out by usb_open
  int closes;          // handles closed
  int resets;          // usb_reset calls
  int configurations;  // usb_set_configuration calls
  int claims;          // usb_claim_interface calls
  int reads;           // usb_bulk_read calls
  int writes;          // usb_bulk_write calls
  int misuses;  // calls with a handle that is not open, a wrong endpoint, configuration or interface, or no buffer
  int opened_device;       // id of the device the last usb_open opened; -1 before any
  int last_read_size;      // size asked by the last bulk read
  int last_read_timeout;   // time-out of the last bulk read
  int last_write_timeout;  // time-out of the last bulk write
  int open_handles;        // handles open right now
  int driver_queries;      // usb_get_driver_np calls
  int detaches;            // kernel drivers detached by usb_detach_kernel_driver_np
};

}  // extern "C"

namespace sim {
class SimRegister;
struct Options;
}  // namespace sim

namespace fakeusb {

// The control functions the fake exports, resolved once.
struct Control {
  void (*reset)();                                                // no busses, no faults, a fresh register
  int (*add_bus)();                                               // the new bus's index
  int (*add_device)(int bus, unsigned vendor, unsigned product);  // the new device's id
  void (*fail_reads)(int count, int result);                      // the next count bulk reads return result
  void (*fail_writes)(int count, int result);
  void (*refuse_configuration)(int result);  // usb_set_configuration returns result (0 accepts)
  void (*refuse_claim)(int result);
  // A kernel driver of this name holds interface 0 of every device, as the virtual COM port's driver does after
  // attach: the device can be neither configured nor claimed until it is detached. nullptr or "": none.
  void (*kernel_driver)(const char* name);
  void (*split_replies)(int piece);  // each answer is read in pieces of at most piece bytes (0: whole)
  // From the read after after_reads more reads on, every read returns length bytes of byte (length 0: off).
  void (*flood)(int length, unsigned char byte, int after_reads);
  // A chunk returned, ahead of the register's answers, by the first read after after_reads more reads.
  void (*inject)(const unsigned char* bytes, int length, int after_reads);
  // A failed read (result, below 0) queued among the injected chunks.
  void (*inject_failure)(int result, int after_reads);
  void (*throw_on_read)(const char* message);  // the next bulk read throws the system's Exception
  void (*stats)(fakeusb_stats* out);
  std::size_t (*written)(unsigned char* out, std::size_t size);  // every byte written; the total count
  sim::SimRegister* (*sim)();                                    // the register behind the device
  // A fresh register with these options; nullptr: the fake's own (F replies without the ACK chunk).
  void (*new_sim)(const sim::Options* options);

  std::vector<unsigned char> written_bytes() const {
    std::vector<unsigned char> bytes(written(nullptr, 0));
    written(bytes.data(), bytes.size());
    return bytes;
  }
  fakeusb_stats counters() const {
    fakeusb_stats s{};
    stats(&s);
    return s;
  }
};

// Loads the fake (never freed) and resolves its control functions; throws when the library found under the
// real name is not the fake.
inline const Control& control() {
  static const Control c = [] {
    void* module = dlopen("libusb-0.1.so.4", RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) throw std::runtime_error(std::string("cannot load the fake libusb: ") + dlerror());
    auto get = [module](auto& field, const char* name) {
      void* p = dlsym(module, name);
      if (p == nullptr) throw std::runtime_error(std::string("not the fake libusb, missing ") + name);
      field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(p);
    };
    Control r{};
    get(r.reset, "fakeusb_reset");
    get(r.add_bus, "fakeusb_add_bus");
    get(r.add_device, "fakeusb_add_device");
    get(r.fail_reads, "fakeusb_fail_reads");
    get(r.fail_writes, "fakeusb_fail_writes");
    get(r.refuse_configuration, "fakeusb_refuse_configuration");
    get(r.refuse_claim, "fakeusb_refuse_claim");
    get(r.kernel_driver, "fakeusb_kernel_driver");
    get(r.split_replies, "fakeusb_split_replies");
    get(r.flood, "fakeusb_flood");
    get(r.inject, "fakeusb_inject");
    get(r.inject_failure, "fakeusb_inject_failure");
    get(r.throw_on_read, "fakeusb_throw_on_read");
    get(r.stats, "fakeusb_get_stats");
    get(r.written, "fakeusb_written");
    get(r.sim, "fakeusb_sim");
    get(r.new_sim, "fakeusb_new_sim");
    return r;
  }();
  return c;
}

}  // namespace fakeusb
