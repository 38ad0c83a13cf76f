// What the window tests on a real X server read of the desktop: the window
// manager's properties of a window, a user's input through xdotool, and the
// program's waits for the window system.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../app/windows.h"
#include "screen_checks.h"
#include "xserver.h"

class QWidget;

namespace screen_test {

// Xvfb and openbox on a display of the test program's own, and the program's
// windows on it as the start-up creates them, with its files in folders of the
// test's own and fpinit.ini in place. Without a display every test reports why.
class WindowsOnADisplay : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
  // Empty when the display runs.
  static const std::string& failure();

 private:
  std::unique_ptr<XServer> server_;
  app_test::Windows windows_;
  std::unique_ptr<OwnFolders> folders_;
};

// A window's property as 32-bit values; empty when it has none.
std::vector<std::uint32_t> x_values(std::uint32_t window, const char* property);
// The names of the atoms of a window's ATOM-list property.
std::vector<std::string> x_atom_names(std::uint32_t window, const char* property);
// The window a window is transient for (WM_TRANSIENT_FOR), or 0.
std::uint32_t x_transient_for(std::uint32_t window);
// Whether the window is mapped and all its ancestors are: on the screen.
bool x_viewable(std::uint32_t window);
// Whether a window that no window manager frames is on the screen (the
// window manager's own notes, a menu).
bool x_popup_shown();
// The root window, for the desktop properties.
std::uint32_t x_root();
// Sets a window's 32-bit property as a client does before mapping.
void x_set_cardinal(std::uint32_t window, const char* property, std::uint32_t value);
// Asks the window manager what a pager or a task bar would (EWMH): a client
// message about `window` (0: the root) to the root window.
void x_ask_window_manager(std::uint32_t window, const char* message, std::vector<std::uint32_t> data);
// Lets every event that the X server sent before now reach the program's handlers.
void x_sync();

// Runs xdotool on the display with the arguments; true when it succeeded.
bool xdotool(const std::vector<std::string>& args);

// The share of the window's pixels that the screen shows otherwise than the
// window draws itself; an unpainted window shows what was there before it.
double unpainted_share(QWidget* window);

// The program's waits for the window system: a wait for an expose runs a loop
// of its own that lets timers through, and a timer every 10 ms counts the
// turns it finds itself in one.
class WaitRecorder {
 public:
  WaitRecorder();
  // The 10 ms turns spent waiting so far.
  int turns_waited() const { return turns_; }
  // Called at each turn, waiting or not.
  std::function<void()> on_turn;

 private:
  QTimer timer_;
  int turns_ = 0;
  int base_level_ = 0;
};

}  // namespace screen_test
