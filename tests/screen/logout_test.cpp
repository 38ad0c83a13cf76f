// The program itself on an X server of its own, ended as a logout ends it:
// the X server goes under it, or the session sends SIGTERM or SIGHUP. It ends
// with a status and never with a crash.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "xserver.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Ending {
  const char* what;
  std::function<void(screen_test::XServer&, pid_t)> end;
  int status;        // the program's exit status
  const char* said;  // a line of its output, or empty
};
void PrintTo(const Ending& c, std::ostream* os) {
  *os << c.what;
}

class Logout : public ::testing::TestWithParam<Ending> {
 protected:
  void SetUp() override {
    // A crash leaves no core behind.
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    home_ = fs::temp_directory_path() / ("rontavel-logout-" + std::to_string(getpid()));
    fs::create_directories(home_ / "config/rontavel");
    // Present, so that no box asks at the start.
    std::ofstream(home_ / "config/rontavel/fpinit.ini") << "[Communication]\r\nPort=COM1\r\nSpeed=9600\r\nNCase=1\r\n";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  fs::path home_;
};

TEST_P(Logout, EndsTheProgramWithItsStatusAndNoCrash) {
  const Ending& ending = GetParam();
  screen_test::XServer server;
  const std::vector<std::string> env = screen_test::environment_with(
      {"DISPLAY=" + server.display(), "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + (home_ / "config").string(),
       "XDG_STATE_HOME=" + (home_ / "state").string()});
  const std::string log = (home_ / "program.log").string();
  const pid_t program = screen_test::spawn({RONTAVEL_EXE}, env, log);

  // The main window on the screen, its activation done.
  const pid_t search =
      screen_test::spawn({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Соединение с РРО"}, env,
                         (home_ / "search.log").string());
  const int found = screen_test::wait_for_exit(search, 30s);
  ASSERT_TRUE(found != -1 && WIFEXITED(found) && WEXITSTATUS(found) == 0) << "no main window:\n"
                                                                          << screen_test::tail_of(log);

  ending.end(server, program);
  const int status = screen_test::wait_for_exit(program, 30s);
  ASSERT_NE(status, -1) << ending.what << ": the program did not end\n" << screen_test::tail_of(log);
  EXPECT_FALSE(WIFSIGNALED(status)) << ending.what << ": ended by signal " << WTERMSIG(status) << "\n"
                                    << screen_test::tail_of(log);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), ending.status) << ending.what << "\n" << screen_test::tail_of(log);
  if (*ending.said) {
    EXPECT_NE(screen_test::tail_of(log).find(ending.said), std::string::npos) << screen_test::tail_of(log);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AsASessionEnds, Logout,
    ::testing::Values(
        // Qt's X11 plugin says why and ends the process with 1.
        Ending{"the X server goes", [](screen_test::XServer& server, pid_t) { server.kill_server(); }, 1,
               "The X11 connection broke"},
        // Asked to end: it closes as its main window's close box would.
        Ending{"SIGTERM", [](screen_test::XServer&, pid_t program) { kill(program, SIGTERM); }, 0, ""},
        Ending{"SIGHUP", [](screen_test::XServer&, pid_t program) { kill(program, SIGHUP); }, 0, ""}),
    [](const ::testing::TestParamInfo<Ending>& info) {
      return std::string(info.index == 0 ? "XServerGoes" : info.index == 1 ? "Sigterm" : "Sighup");
    });

}  // namespace
