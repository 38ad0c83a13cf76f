/*
 * Sends each wait through one static slot: a callable installed there receives the milliseconds in
 * place of a sleep, and while it is empty the calling thread sleeps.
 */
#include "platform/rtl/sleep.h"

#include <chrono>
#include <thread>
#include <utility>

namespace {
Sleeper& current_sleeper() {
  static Sleeper sleeper;
  return sleeper;
}
}  // namespace

void Sleep(unsigned milliseconds) {
  if (const Sleeper& s = current_sleeper()) {
    s(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace rtl {
Sleeper set_sleeper(Sleeper sleeper) {
  return std::exchange(current_sleeper(), std::move(sleeper));
}
}  // namespace rtl
