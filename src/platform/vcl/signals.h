// Inside the layer only: the signals that end a session (a logout, a
// terminal or remote link that hangs up) reach the message loop.
#pragma once

#include <functional>
#include <memory>

namespace vcl {

// While it lives, SIGTERM and SIGHUP call `end` from the message loop, at its
// next turn, instead of killing the process; then the previous handling comes back.
class EndOnSignals {
 public:
  explicit EndOnSignals(std::function<void()> end);
  ~EndOnSignals();
  EndOnSignals(const EndOnSignals&) = delete;
  EndOnSignals& operator=(const EndOnSignals&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vcl
