// A serial port opened on the simulated register's pseudo-terminal, the byte
// runs the system is expected to send, and a sleeper that records waits.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "link/frame.h"
#include "link/serial.h"
#include "platform/rtl/sleep.h"
#include "pty_register.h"
#include "support.h"

namespace serial_line {

using test_support::Bytes;

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

template <std::size_t N>
Bytes run(const std::uint8_t (&bytes)[N]) {
  return Bytes(bytes, bytes + N);
}

inline Bytes pads(std::size_t n) {
  return Bytes(n, control_byte::PAD);
}

inline Bytes select_run(int device) {
  return cat({pads(10),
              {control_byte::DC1, control_byte::DC1, static_cast<std::uint8_t>('0' + device / 10),
               static_cast<std::uint8_t>('0' + device % 10)},
              pads(10)});
}

inline Bytes frame(const std::string& text) {
  Bytes out(text.size() + 4);
  build_frame(text.c_str(), out.data());
  return out;
}

inline const Bytes ack_run = run(link_run::ack);
inline const Bytes short_deselect = run(link_run::short_deselect);
inline const Bytes r_closing = run(link_run::r_closing);
inline const Bytes fb_closing = run(link_run::fb_closing);

// An attempt the register answers: select, acknowledged select answer, frame.
inline Bytes attempt(int device, const std::string& text) {
  return cat({select_run(device), ack_run, pads(11), frame(text)});
}

// An exchange that is answered at the first attempt.
inline Bytes accepted_r(int device, const std::string& text) {
  return cat({pads(11), attempt(device, text), ack_run, r_closing});
}
inline Bytes accepted_fb(int device, const std::string& text) {
  return cat({pads(11), attempt(device, text), ack_run, fb_closing});
}

inline std::string buffer_text(std::size_t length) {
  return std::string(reinterpret_cast<const char*>(reply_buffer), length);
}

inline sim::Options at_address(int address) {
  sim::Options options;
  options.address = address;
  return options;
}

// The simulated register on a pseudo-terminal with the port opened on it.
struct Line {
  sim::SimRegister reg;
  sim::PtyRegister pty;

  explicit Line(sim::Options options = {}, unsigned baud = 0) : reg(std::move(options)), pty(reg, baud) {
    EXPECT_EQ(open_port(pty.slave_path().c_str(), 115200), 1);
  }
  ~Line() { close_port(); }

  // Everything the system sent, once at least as many bytes as expected arrived.
  Bytes sent(const Bytes& expected) { return pty.received(expected.size()); }
  void script(sim::On on, sim::Reply reply, int times = 1) { reg.script({on, 0, times, std::move(reply)}); }
};

// Records every wait instead of spending it; `on_sleep` sees the count so far.
struct SleepLog {
  std::vector<unsigned> waits;
  std::function<void(std::size_t)> on_sleep;
  Sleeper previous;

  SleepLog() {
    previous = rtl::set_sleeper([this](unsigned ms) {
      waits.push_back(ms);
      if (on_sleep) on_sleep(waits.size());
    });
  }
  ~SleepLog() { rtl::set_sleeper(previous); }
};

}  // namespace serial_line
