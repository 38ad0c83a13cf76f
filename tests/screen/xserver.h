// A display of the test's own: Xvfb on a free display number with openbox
// managing its windows. Both go when the object goes, and with the test
// program if it dies first.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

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
  // The X server goes at once, as at a logout; the window manager stays.
  void kill_server();

 private:
  void stop();

  std::string folder_;  // the window manager's ready mark and the servers' logs
  std::string display_;
  pid_t xvfb_ = -1;
  pid_t wm_ = -1;
};

// The environment of this process with the given variables replaced.
std::vector<std::string> environment_with(const std::vector<std::string>& changes);

// Starts a program whose output goes to `log`; `pass_fd`, when given, becomes
// its descriptor 3. The child is killed when this process ends.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& log,
            int pass_fd = -1);

// The status of a child (as waitpid tells it) once it ended; -1 when it did
// not end within `limit` and was killed.
int wait_for_exit(pid_t pid, std::chrono::milliseconds limit);

// The end of a log, for a failure's message.
std::string tail_of(const std::string& log);

// A Wayland compositor of the test's own: weston without hardware (its
// headless back end) on a socket of its own, with a runtime folder of its own,
// no panel and no animations. It goes when the object goes.
class Weston {
 public:
  // `width` x `height` pixels; throws std::runtime_error with the reason when
  // weston cannot start.
  Weston(int width, int height);
  ~Weston();
  Weston(const Weston&) = delete;
  Weston& operator=(const Weston&) = delete;

  // For WAYLAND_DISPLAY and XDG_RUNTIME_DIR.
  const std::string& socket() const { return socket_; }
  const std::string& runtime_folder() const { return folder_; }

  // Takes a picture of the screen with weston's screenshooter and returns the
  // file it wrote (a PNG in the runtime folder), or "" when it wrote none.
  std::string screenshot();

 private:
  void stop();

  std::string folder_;
  std::string socket_;
  pid_t weston_ = -1;
  int shots_ = 0;
};

}  // namespace screen_test
