/*
 * Starts throwaway display servers as child processes for the tests and takes them down again.
 * Each server object makes a private folder under /tmp for its logs and settings, starts its
 * programs through spawn, and waits for a sign of readiness before its constructor returns. A
 * failed start becomes an exception that carries the end of the program's log. stop ends the
 * children first and removes the folder after them, and both the destructors and failing
 * constructors go through it.
 */
#include "xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace screen_test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto start_limit = std::chrono::seconds(30);

}  // namespace

// Each change must have the form NAME=value. The comparison runs through the '=', so a change to
// DISPLAY= replaces an inherited DISPLAY=:0 but leaves DISPLAY_X=1 alone. A name that was not
// inherited is simply appended.
std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& change : changes)
      replaced = replaced || entry.compare(0, change.find('=') + 1, change, 0, change.find('=') + 1) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), changes.begin(), changes.end());
  return env;
}

// Both pointer arrays are built before the fork, because allocating memory in the child is not
// async-signal-safe. They point into args and env, which outlive the exec call. The caller must
// reap the returned pid. A program that cannot be executed shows up only as a child exiting with
// 127, not as an exception here.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& log,
            int pass_fd) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t parent = getpid();

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid > 0) return pid;
  // The child: only async-signal-safe calls until exec.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have died before prctl took effect, and then no death signal would ever come.
  if (getppid() != parent) _exit(127);
  const int null = open("/dev/null", O_RDONLY);
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (null < 0 || out < 0) _exit(127);
  dup2(null, 0);
  dup2(out, 1);
  dup2(out, 2);
  // The duplicate does not carry close-on-exec, so it survives the exec while the original
  // descriptor closes.
  if (pass_fd >= 0) dup2(pass_fd, 3);
  execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

std::string tail_of(const std::string& log) {
  std::FILE* f = std::fopen(log.c_str(), "rb");
  if (!f) return {};
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

// Returns the raw waitpid status, not the exit code: a program that exits with 1 gives 256 here.
// After the limit the child is killed and reaped, and the result is -1.
int wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

namespace {

// Asking also reaps a child that has ended. Later calls still answer false, since waitpid then
// fails with -1 rather than returning 0.
bool running(pid_t pid) {
  return waitpid(pid, nullptr, WNOHANG) == 0;
}

// Waits until the server `program` (a package of that name) marks that it runs
// by making `path`; throws with the end of its log when it ended or took too long.
void wait_for_path(const std::string& path, pid_t pid, Clock::time_point limit, const std::string& program,
                   const std::string& log) {
  while (!std::filesystem::exists(path)) {
    if (!running(pid) || Clock::now() > limit)
      throw std::runtime_error(program + " did not start (is the " + program + " package installed?):\n" +
                               tail_of(log));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void end(pid_t pid) {
  // To kill(), 0 means the caller's whole process group and -1 nearly every process of the user,
  // so the "no child" value must never reach it.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  const auto limit = Clock::now() + std::chrono::seconds(5);
  while (running(pid) && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (running(pid)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

}  // namespace

XServer::XServer(const std::string& screen) {
  char folder[] = "/tmp/rontavel-screen-XXXXXX";
  if (!mkdtemp(folder)) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  folder_ = folder;
  try {
    // Xvfb picks a free display number and writes it to descriptor 3.
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    xvfb_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                  environment_with({}), folder_ + "/xvfb.log", pipe_fds[1]);
    // With the parent's copy of the write end closed, an Xvfb that dies gives end of file at once,
    // and read returns 0 instead of poll waiting out the limit.
    close(pipe_fds[1]);
    std::string number;
    const auto limit = Clock::now() + start_limit;
    // The number may arrive in pieces, so only the newline marks it complete: "12\n" becomes
    // display ":12".
    while (number.empty() || number.back() != '\n') {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
      pollfd pfd{pipe_fds[0], POLLIN, 0};
      char c = 0;
      if (left <= 0 || poll(&pfd, 1, static_cast<int>(left)) <= 0 || read(pipe_fds[0], &c, 1) != 1) {
        close(pipe_fds[0]);
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?):\n" +
                                 tail_of(folder_ + "/xvfb.log"));
      }
      number += c;
    }
    close(pipe_fds[0]);
    number.pop_back();
    display_ = ":" + number;

    // The window manager with its default settings, not the user's; it marks
    // that it runs by creating a file.
    const std::string ready = folder_ + "/wm-ready";
    wm_ = spawn({"openbox", "--sm-disable", "--startup", "touch " + ready},
                environment_with({"DISPLAY=" + display_, "XDG_CONFIG_HOME=" + folder_ + "/config",
                                  "XDG_CACHE_HOME=" + folder_ + "/cache", "XDG_DATA_HOME=" + folder_ + "/data"}),
                folder_ + "/openbox.log");
    // The deadline was set before Xvfb answered, so both programs share one 30-second limit.
    wait_for_path(ready, wm_, limit, "openbox", folder_ + "/openbox.log");
  } catch (...) {
    // A constructor that throws gets no destructor call, so the children and folder must go here.
    // The exception already holds its log text, read before the folder is removed.
    stop();
    throw;
  }
}

XServer::~XServer() {
  stop();
}

void XServer::kill_server() {
  if (xvfb_ <= 0) return;
  kill(xvfb_, SIGKILL);
  waitpid(xvfb_, nullptr, 0);
  // Keeps stop from signalling a pid that has been reaped; the window manager is still left for
  // stop to end.
  xvfb_ = -1;
}

void XServer::stop() {
  // The window manager is a client of the X server, so it goes first.
  end(wm_);
  end(xvfb_);
  wm_ = xvfb_ = -1;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

Weston::Weston(int width, int height) {
  char folder[] = "/tmp/rontavel-weston-XXXXXX";  // made private (0700), as a runtime folder must be
  if (!mkdtemp(folder)) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
  folder_ = folder;
  socket_ = "wayland-rontavel-" + std::to_string(getpid());
  try {
    const std::string config = folder_ + "/weston.ini";
    if (std::FILE* f = std::fopen(config.c_str(), "w")) {
      std::fputs(
          "[core]\nidle-time=0\n[shell]\npanel-position=none\nlocking=false\nbackground-color=0xff404040\n"
          "animation=none\nclose-animation=none\nstartup-animation=none\nfocus-animation=none\n",
          f);
      std::fclose(f);
    }
    // --debug lets the screenshooter take pictures.
    weston_ = spawn(
        {"weston", "--backend=headless-backend.so", "--use-pixman", "--socket=" + socket_,
         "--width=" + std::to_string(width), "--height=" + std::to_string(height), "--debug", "--config=" + config},
        environment_with({"XDG_RUNTIME_DIR=" + folder_}), folder_ + "/weston.log");
    // The socket appears in the runtime folder under the name passed to weston, and its existence
    // is the sign of readiness.
    wait_for_path(folder_ + "/" + socket_, weston_, Clock::now() + start_limit, "weston", folder_ + "/weston.log");
  } catch (...) {
    stop();
    throw;
  }
}

Weston::~Weston() {
  stop();
}

// Each picture gets a numbered folder of its own, so a PNG found there can only be this one. The
// result is empty when none was written. The file lasts until the caller removes it or stop
// deletes the whole folder.
std::string Weston::screenshot() {
  const std::string shot = folder_ + "/shot-" + std::to_string(++shots_);
  std::filesystem::create_directory(shot);
  // The screenshooter writes into the folder it runs in.
  const pid_t taker = spawn({"sh", "-c", "cd '" + shot + "' && exec weston-screenshooter"},
                            environment_with({"XDG_RUNTIME_DIR=" + folder_, "WAYLAND_DISPLAY=" + socket_}),
                            folder_ + "/screenshooter.log");
  // The exit status is not examined; a failed run shows as a missing PNG.
  waitpid(taker, nullptr, 0);
  for (const auto& entry : std::filesystem::directory_iterator(shot))
    if (entry.path().extension() == ".png") return entry.path().string();
  return {};
}

void Weston::stop() {
  end(weston_);
  weston_ = -1;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace screen_test
