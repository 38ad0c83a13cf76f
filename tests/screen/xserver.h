// A display of the test's own: Xvfb on a free display number with openbox
// managing its windows. Both go when the object goes, and with the test
// program if it dies first.
#pragma once

#include <sys/types.h>

#include <string>

namespace screen_test {

class XServer {
 public:
  // Starts both and waits until the window manager runs; throws
  // std::runtime_error with the reason when either cannot start.
  // `screen` is the size and depth of the screen, as Xvfb takes it.
  explicit XServer(const std::string& screen = "1280x1024x24");
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // ":N", for DISPLAY.
  const std::string& display() const { return display_; }

 private:
  void stop();

  std::string folder_;  // the window manager's ready mark and the servers' logs
  std::string display_;
  pid_t xvfb_ = -1;
  pid_t wm_ = -1;
};

}  // namespace screen_test
