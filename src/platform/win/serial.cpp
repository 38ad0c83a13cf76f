#include "platform/win/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>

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
      return 0;
  }
}

// "COM3" -> "/dev/ttyS2"; "/dev/..." as given; anything else: empty.
std::string device_path(std::string_view name) {
  if (name.starts_with("/dev/")) return std::string(name);
  if (name.size() < 4 || name.size() > 6 || !name.starts_with("COM")) return {};
  unsigned n = 0;
  for (char c : name.substr(3)) {
    if (c < '0' || c > '9') return {};
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n == 0) return {};
  return "/dev/ttyS" + std::to_string(n - 1);
}

bool set_modem_line(int fd, int line, bool on) {
  return ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0;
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
  const std::string path = device_path(name);
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  if (!isatty(fd) || ioctl(fd, TIOCEXCL) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool SerialPort::set_queues(std::size_t, std::size_t) {
  return is_open();
}

bool SerialPort::set_line(unsigned baud) {
  if (!is_open() || !is_supported_baud(baud)) return false;
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) return false;
  cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CRTSCTS);
  tio.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // Reads return at once; the wait is poll's, which is exact where VTIME is not.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  const speed_t speed = speed_constant(baud);
  if (speed != 0 && (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0)) return false;
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
  return speed != 0 || serial_detail::set_custom_speed(fd_, baud);
}

bool SerialPort::set_read_timeout(unsigned milliseconds) {
  read_timeout_ms_ = milliseconds;
  return is_open();
}

bool SerialPort::set_dtr(bool on) {
  return is_open() && set_modem_line(fd_, TIOCM_DTR, on);
}

bool SerialPort::set_rts(bool on) {
  return is_open() && set_modem_line(fd_, TIOCM_RTS, on);
}

std::size_t SerialPort::read(std::uint8_t* out, std::size_t size) {
  if (!is_open() || size == 0) return 0;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(read_timeout_ms_);
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = poll(&pfd, 1, left > 0 ? static_cast<int>(left) : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return 0;
    // A hung-up line (the peer went away) answers at once with nothing.
    if (!(pfd.revents & POLLIN)) return 0;
    const ssize_t n = ::read(fd_, out, size);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

bool SerialPort::write(const std::uint8_t* bytes, std::size_t size) {
  if (!is_open()) return false;
  while (size > 0) {
    const ssize_t n = ::write(fd_, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool SerialPort::drain() {
  if (!is_open()) return false;
  while (tcdrain(fd_) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool SerialPort::close() {
  if (!is_open()) return false;
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0;
}
