// The register that the window tests connect the main window to.
#pragma once

#include <memory>

namespace sim {
class PtyRegister;
class SimRegister;
}  // namespace sim

namespace screen_test {

// The simulated register with the sample journal on a pseudo-terminal, and the
// main window connected to it over the serial port as "Подключить" leaves it
// (register number 1); the port closed and the indicator red again when it goes.
class ConnectedRegister {
 public:
  ConnectedRegister();
  ~ConnectedRegister();
  ConnectedRegister(const ConnectedRegister&) = delete;
  ConnectedRegister& operator=(const ConnectedRegister&) = delete;

 private:
  std::unique_ptr<sim::SimRegister> reg_;
  std::unique_ptr<sim::PtyRegister> pty_;
};

}  // namespace screen_test
