/*
 * Gives a serial port its behaviour over POSIX terminal calls, none of which the class makes
 * directly: every device operation goes through the table that current_calls points to, shared by
 * all ports. The system's entries claim the terminal against other programs and set it raw with
 * reads that return at once, so waiting is left to poll under a deadline. A port must be opened
 * before its line is set or bytes move; on a closed one these operations just fail. Two free
 * functions map port names to device paths and find the group that grants access to a device.
 */
#include "platform/win/serial.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The B constant of a speed, or 0 when it has none.
speed_t speed_constant(unsigned baud) {
  switch (baud) {
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      // B0 is 0 too, but no case yields it, so 0 can stand for "none".
      return 0;
  }
}

// A port does not remember which table opened it: swapping while one is open sends its descriptor
// to the new table's calls.
const serial_detail::PortCalls* current_calls = &serial_detail::system_port_calls;

const serial_detail::PortCalls& calls() {
  return *current_calls;
}

// The system's side of the calls.

int open_terminal(const char* path) {
  // O_NOCTTY keeps the port from becoming the controlling terminal. O_CLOEXEC also matters for the
  // lock below: a descriptor inherited by a started program would keep it held after close here.
  const int fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;  // EBUSY: another program opened it exclusively
  int error = 0;
  if (!isatty(fd))
    error = ENOTTY;
  else if (ioctl(fd, TIOCEXCL) != 0)
    error = errno;
  else if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    // Some programs lock the port instead of opening it exclusively: it is
    // theirs all the same, and while it is open here it is this one's.
    error = errno == EWOULDBLOCK ? EBUSY : errno;
  if (error == 0) return fd;
  ::close(fd);
  // close may overwrite errno, so the cause is put back after it.
  errno = error;
  return -1;
}

bool set_raw_line(int fd, unsigned baud) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return false;
  cfmakeraw(&tio);
  // CSIZE is a mask of several bits and must be cleared before CS8 goes in.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CRTSCTS);
  tio.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // Reads return at once; the wait is poll's, which is exact where VTIME is not.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  const speed_t speed = speed_constant(baud);
  if (speed != 0 && (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0)) return false;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return false;
  // Has to follow tcsetattr: set_custom_speed reads the settings back and changes only the speed,
  // whereas a later tcsetattr would put the old speed in tio back.
  return speed != 0 || serial_detail::set_custom_speed(fd, baud);
}

bool set_modem_line(int fd, int line, bool on) {
  return ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0;
}

bool discard_received(int fd) {
  return tcflush(fd, TCIFLUSH) == 0;
}

}  // namespace

SerialPort::~SerialPort() {
  close();
}

bool SerialPort::is_supported_baud(unsigned baud) {
  return speed_constant(baud) != 0 || baud == 14400 || baud == 28800 || baud == 56000;
}

bool SerialPort::open(const std::string& name) {
  close();
  const std::string path = serial_device_path(name);
  if (path.empty()) {
    open_error_ = ENOENT;
    return false;
  }
  // Cleared so that a replaced open that fails without setting errno gives EIO, not a stale cause.
  errno = 0;
  const int fd = calls().open(path.c_str());
  if (fd < 0) {
    open_error_ = errno != 0 ? errno : EIO;  // never a failure without its reason
    return false;
  }
  open_error_ = 0;
  fd_ = fd;
  return true;
}

bool SerialPort::set_queues(std::size_t, std::size_t) {
  return is_open();
}

bool SerialPort::set_line(unsigned baud) {
  return is_open() && is_supported_baud(baud) && calls().set_line(fd_, baud);
}

bool SerialPort::set_read_timeout(unsigned milliseconds) {
  // Kept even while the port is closed, and across a reopen; the result only tells whether it is
  // open.
  read_timeout_ms_ = milliseconds;
  return is_open();
}

bool SerialPort::set_dtr(bool on) {
  return is_open() && calls().set_modem_line(fd_, TIOCM_DTR, on);
}

bool SerialPort::set_rts(bool on) {
  return is_open() && calls().set_modem_line(fd_, TIOCM_RTS, on);
}

std::size_t SerialPort::read(std::uint8_t* out, std::size_t size) {
  if (!is_open() || size == 0) return 0;
  using Clock = std::chrono::steady_clock;
  // Fixed once, so that retries after signals do not lengthen the wait.
  const auto deadline = Clock::now() + std::chrono::milliseconds(read_timeout_ms_);
  for (;;) {
    // Rounded up: 0.4 ms left must become 1, as 0 would end the wait early. Once the deadline has
    // passed poll still runs with 0, so a time-out of 0 picks up bytes already there.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = calls().poll(&pfd, 1, left > 0 ? static_cast<int>(left) : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return 0;
    // A hung-up line (the peer went away) answers at once with nothing.
    if (!(pfd.revents & POLLIN)) return 0;
    const ssize_t n = calls().read(fd_, out, size);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

bool SerialPort::write(const std::uint8_t* bytes, std::size_t size) {
  if (!is_open()) return false;
  while (size > 0) {
    const ssize_t n = calls().write(fd_, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part: 3 of 10 bytes leaves 7 for the next round.
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool SerialPort::drain() {
  if (!is_open()) return false;
  while (calls().drain(fd_) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool SerialPort::close() {
  if (!is_open()) return false;
  const int fd = fd_;
  // Forgotten before closing, so a failed close is never repeated on a number the system may have
  // given out again.
  fd_ = -1;
  return calls().close(fd) == 0;
}

bool SerialPort::discard_input() {
  return is_open() && calls().discard_input(fd_);
}

std::string serial_device_path(std::string_view name) {
  if (name.starts_with("/dev/")) return std::string(name);
  // The length bounds the number to three digits, so n cannot overflow: "COM12" gives /dev/ttyS11,
  // "COM1000" and "com1" give nothing.
  if (name.size() < 4 || name.size() > 6 || !name.starts_with("COM")) return {};
  unsigned n = 0;
  for (char c : name.substr(3)) {
    if (c < '0' || c > '9') return {};
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  // For "COM0", n - 1 would wrap around.
  if (n == 0) return {};
  return "/dev/ttyS" + std::to_string(n - 1);
}

std::string device_group_to_join(const std::string& path) {
  struct stat node;
  if (::stat(path.c_str(), &node) != 0) return {};
  if ((node.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return {};
  // Checked apart, since getgroups need not list the effective group.
  if (getegid() == node.st_gid) return {};
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
  const int count = getgroups(static_cast<int>(groups.size()), groups.data());
  if (count < 0) return {};
  if (std::find(groups.begin(), groups.begin() + count, node.st_gid) != groups.begin() + count) return {};

  std::vector<char> buffer(1024);
  for (;;) {
    group entry;
    group* found = nullptr;
    const int error = getgrgid_r(node.st_gid, &entry, buffer.data(), buffer.size(), &found);
    // The buffer doubles from 1 KiB to 1 MiB at most; an entry too big even for that falls through
    // to the number.
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error == 0 && found != nullptr && found->gr_name != nullptr && found->gr_name[0] != '\0') return found->gr_name;
    return std::to_string(node.st_gid);
  }
}

namespace serial_detail {

// Filled by position: the order must match PortCalls' members.
const PortCalls system_port_calls = {open_terminal, set_raw_line,     set_modem_line, ::poll, ::read,
                                     ::write,       discard_received, tcdrain,        ::close};

// Only the pointer is kept, so the table must outlive its use; passing the result back later
// restores the previous one.
const PortCalls* set_port_calls(const PortCalls* calls) {
  return std::exchange(current_calls, calls != nullptr ? calls : &system_port_calls);
}

}  // namespace serial_detail
