// A serial port opened on the simulated register's pseudo-terminal, what the
// system is expected to send around a frame, and a sleeper that records waits.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "link/frame.h"
#include "link/serial.h"
#include "link_runs.h"
#include "platform/rtl/sleep.h"
#include "pty_register.h"
#include "support.h"

namespace serial_line {

using namespace link_runs;

// An attempt the register answers: select, acknowledged select answer, frame.
inline Bytes attempt(int device, const std::string& text) {
  return cat({select_run(device), ack_run, frame_lead_in, frame(text)});
}

// An exchange that is answered at the first attempt.
inline Bytes accepted_r(int device, const std::string& text) {
  return cat({lead_in, attempt(device, text), ack_run, r_closing});
}
inline Bytes accepted_fb(int device, const std::string& text) {
  return cat({lead_in, attempt(device, text), ack_run, fb_closing});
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
