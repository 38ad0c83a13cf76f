/*
 * Carries an engine's bytes over a pseudo-terminal, at full speed or paced to a baud rate. The
 * constructor prepares both ends and then starts one thread, which reads what arrives, feeds the
 * engine, takes the next chunk and writes it. An eventfd gets that thread out of its poll when
 * held output is released or when it must stop. received() and wait_written() work from other
 * threads, through atomics and the engine's own lock.
 */
#include "pty_register.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <utility>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string("pseudo-terminal: ") + what + ": " + std::strerror(errno));
}

}  // namespace

PtyRegister::PtyRegister(SimRegister& engine, unsigned baud) : engine_(engine) {
  // At 9600 baud this gives 1'145'833 ns a byte. It stays 0 for baud 0, which run() takes as no
  // pacing.
  if (baud) byte_ns_ = 11'000'000'000LL / baud;
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master_ < 0) fail("posix_openpt");
  char name[128];
  // The destructor does not run when a constructor throws, so this branch and the next close what
  // is open themselves.
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0) {
    ::close(master_);
    fail("slave name");
  }
  slave_path_ = name;
  // A fresh slave is in cooked mode: make it raw and empty before the system opens it.
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  if (slave_ < 0 || tcgetattr(slave_, &tio) != 0) {
    ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    fail("slave");
  }
  // Cooked mode would echo the answers back to the master as if the system had sent them, and turn
  // their CR into LF.
  cfmakeraw(&tio);
  tcsetattr(slave_, TCSANOW, &tio);
  tcflush(slave_, TCIOFLUSH);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  engine_.on_output([this] { wake(); });
  thread_ = std::thread([this] { run(); });
}

PtyRegister::~PtyRegister() {
  // The flag goes up before the wake, so that a thread sleeping in ppoll finds it set. Descriptors
  // are closed only after the join.
  stop_ = true;
  wake();
  thread_.join();
  engine_.on_output(nullptr);
  ::close(wake_);
  ::close(slave_);
  ::close(master_);
}

void PtyRegister::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
}

// A time-out of the first wait is not reported: the caller gets the fewer bytes there are. When
// paced, quiet_ms must exceed a byte time, or the gap between two bytes passes for the end; at 300
// baud a byte takes 36.7 ms, more than the default 20.
Bytes PtyRegister::received(std::size_t count, int quiet_ms) {
  engine_.wait_received(count, 5000);
  std::size_t seen = engine_.received().size();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(quiet_ms));
    Bytes now = engine_.received();
    if (now.size() == seen) return now;
    seen = now.size();
  }
}

bool PtyRegister::wait_written(int timeout_ms) const {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // The queue is looked at first: a chunk taken after that is already marked.
  while (engine_.has_output() || writing_) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void PtyRegister::run() {
  const auto byte_time = std::chrono::nanoseconds(byte_ns_);
  Bytes chunk;  // being written
  std::size_t written = 0;
  auto next_out = Clock::now();
  std::deque<std::pair<std::uint8_t, Clock::time_point>> inbox;  // paced arrivals
  auto last_in = Clock::now();

  while (!stop_) {
    const auto now = Clock::now();
    // Feed what has arrived on the (paced) line.
    while (!inbox.empty() && inbox.front().second <= now) {
      engine_.feed(&inbox.front().first, 1);
      inbox.pop_front();
    }
    if (written == chunk.size()) {
      // Raised before the take, so that a chunk is never off the engine's queue
      // without being counted as being written.
      writing_ = true;
      chunk = engine_.take_chunk();
      written = 0;
      writing_ = !chunk.empty();
      if (next_out < now) next_out = now;  // the line was idle: the chunk starts now
    }

    bool want_write = written < chunk.size();
    auto due = Clock::time_point::max();
    // POLLOUT is left out until the next byte is due: a writable master would end ppoll at once
    // and the loop would spin.
    if (want_write && byte_ns_) {
      if (next_out > now) {
        due = next_out;
        want_write = false;
      }
    }
    if (!inbox.empty()) due = std::min(due, inbox.front().second);

    pollfd fds[2] = {{master_, static_cast<short>(POLLIN | (want_write ? POLLOUT : 0)), 0}, {wake_, POLLIN, 0}};
    timespec wait{};
    timespec* timeout = nullptr;
    if (due != Clock::time_point::max()) {
      const auto ns = std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(due - now).count());
      wait.tv_sec = ns / 1'000'000'000;
      wait.tv_nsec = ns % 1'000'000'000;
      timeout = &wait;
    }
    if (ppoll(fds, 2, timeout, nullptr) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Reading sets the eventfd back to zero; left alone it would keep ppoll returning at once.
    if (fds[1].revents & POLLIN) {
      std::uint64_t count;
      [[maybe_unused]] auto n = ::read(wake_, &count, sizeof count);
    }
    if (fds[0].revents & POLLIN) {
      std::uint8_t buf[4096];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) {
        if (byte_ns_) {
          // Bytes read in one go queue up behind the last one still under way: three on an idle
          // line at 9600 baud arrive after about 1.15, 2.29 and 3.44 ms.
          auto at = std::max(Clock::now(), last_in);
          for (ssize_t i = 0; i < n; ++i) {
            at += byte_time;
            inbox.emplace_back(buf[i], at);
          }
          last_in = at;
        } else {
          engine_.feed(buf, static_cast<std::size_t>(n));
        }
      }
    }
    if (want_write && (fds[0].revents & POLLOUT)) {
      // Paced: every byte whose time has come, so that wake-up latency does not add up.
      std::size_t size = chunk.size() - written;
      // Woken 2.5 byte times late, this allows 1 + 2 = 3 bytes; next_out then moves on from its
      // old value, not from now, which keeps the speed.
      if (byte_ns_) size = std::min<std::size_t>(size, 1 + (Clock::now() - next_out) / byte_time);
      const ssize_t n = ::write(master_, chunk.data() + written, size);
      if (n > 0) {
        written += static_cast<std::size_t>(n);
        sent_ += static_cast<std::size_t>(n);
        if (byte_ns_) next_out += n * byte_time;
      }
    }
  }
}

}  // namespace sim
