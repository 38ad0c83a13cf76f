// The simulated register on a pseudo-terminal: a thread reads what the system
// writes to the slave side, feeds it to the engine and writes the engine's
// answers back, chunk by chunk. The system opens slave_path() as its port.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

#include "sim_register.h"

namespace sim {

class PtyRegister {
 public:
  // baud 0 moves bytes as fast as the pseudo-terminal takes them; otherwise
  // the bytes of both directions are paced at that line speed (8 data bits,
  // two stop bits: 11 bit times a byte), as a real line would.
  explicit PtyRegister(SimRegister& engine, unsigned baud = 0);
  ~PtyRegister();
  PtyRegister(const PtyRegister&) = delete;
  PtyRegister& operator=(const PtyRegister&) = delete;

  const std::string& slave_path() const { return slave_path_; }
  SimRegister& engine() { return engine_; }

  // What the system sent: waits until at least `count` bytes arrived, then
  // until the line was quiet for quiet_ms, so that late bytes show too.
  Bytes received(std::size_t count, int quiet_ms = 20);
  // Bytes written to the system so far.
  std::size_t sent_count() const { return sent_; }
  // Waits until every answer queued so far stands on the line; false when that
  // takes longer than timeout_ms.
  bool wait_written(int timeout_ms = 5000) const;

 private:
  void run();
  void wake();

  SimRegister& engine_;
  long long byte_ns_ = 0;
  int master_ = -1;
  int slave_ = -1;  // held open so the master never sees a hang-up between opens
  int wake_ = -1;
  std::string slave_path_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> sent_{0};
  std::atomic<bool> writing_{false};  // a chunk is taken and not yet all written
  std::thread thread_;
};

}  // namespace sim
