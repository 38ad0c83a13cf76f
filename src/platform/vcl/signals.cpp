#include "platform/vcl/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace vcl {

namespace {

// The handler only writes a byte here (all a handler may safely do); the
// message loop reads it.
int wake_fds[2] = {-1, -1};

void on_signal(int) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe holds a wake-up already.
  [[maybe_unused]] const ssize_t written = write(wake_fds[1], &byte, 1);
  errno = saved;
}

constexpr int ending_signals[] = {SIGTERM, SIGHUP};

}  // namespace

struct EndOnSignals::State {
  struct sigaction previous[std::size(ending_signals)] = {};
  std::unique_ptr<QSocketNotifier> notifier;
};

EndOnSignals::EndOnSignals(std::function<void()> end) : state_(std::make_unique<State>()) {
  if (wake_fds[0] >= 0 || pipe2(wake_fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  state_->notifier = std::make_unique<QSocketNotifier>(wake_fds[0], QSocketNotifier::Read);
  QObject::connect(state_->notifier.get(), &QSocketNotifier::activated, [end = std::move(end)] {
    char bytes[16];
    while (read(wake_fds[0], bytes, sizeof bytes) > 0) {
    }
    end();
  });
  struct sigaction action = {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(ending_signals); ++i)
    sigaction(ending_signals[i], &action, &state_->previous[i]);
}

EndOnSignals::~EndOnSignals() {
  if (!state_->notifier) return;
  for (std::size_t i = 0; i < std::size(ending_signals); ++i)
    sigaction(ending_signals[i], &state_->previous[i], nullptr);
  state_->notifier.reset();
  close(wake_fds[0]);
  close(wake_fds[1]);
  wake_fds[0] = wake_fds[1] = -1;
}

}  // namespace vcl
