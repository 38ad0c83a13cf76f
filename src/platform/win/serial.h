// A serial port with the behaviour the register link expects of the Windows
// serial functions: an unshared open by name, 8 data bits, no parity, two stop
// bits, reads that wait a bounded time, writes that wait as long as it takes.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // "COMn" opens /dev/ttyS(n-1); a name that begins with /dev/ opens that
  // device. No other process may open it while it is open here, and one that
  // another program holds is not opened.
  bool open(const std::string& name);
  bool is_open() const { return fd_ >= 0; }
  // Why the last open failed, as an errno value: ENOENT for a name that is no
  // port's, ENOTTY for a device that is no terminal, EBUSY for a port that
  // another program holds (exclusively or under a lock); 0 after a success.
  int open_error() const { return open_error_; }

  // Queue sizes are the driver's own on this platform: accepted and ignored.
  bool set_queues(std::size_t input, std::size_t output);
  // Raw bytes at `baud` (one of is_supported_baud), 8 data bits, no parity,
  // two stop bits, receiver on, modem lines ignored, no flow control.
  bool set_line(unsigned baud);
  // A read waits at most this long for its first byte.
  bool set_read_timeout(unsigned milliseconds);
  // Failures are ignored by the callers (pseudo-terminals have no such lines).
  bool set_dtr(bool on);
  bool set_rts(bool on);

  // Reads up to size bytes; waits at most the read time-out for the first one.
  // 0 on time-out, on a hung-up line, on an error and on a closed port.
  std::size_t read(std::uint8_t* out, std::size_t size);
  // Writes all bytes, waiting as long as the line needs. false on an error
  // (the bytes written up to it stay written) and on a closed port.
  bool write(const std::uint8_t* bytes, std::size_t size);
  // Drops what the line brought in and nobody has read yet.
  bool discard_input();
  // Waits until every byte written has left.
  bool drain();
  // false when the port was not open or closing failed.
  bool close();

  static bool is_supported_baud(unsigned baud);

 private:
  int fd_ = -1;
  int open_error_ = 0;
  unsigned read_timeout_ms_ = 0;
};

// The device a port name opens: "COM3" -> /dev/ttyS2, a name that begins with
// /dev/ as given; empty for any other name.
std::string serial_device_path(std::string_view name);

// The group whose membership would let this process read and write the
// device node at path: its name, or its number when it has none. Empty when
// the node's mode gives its group no such right, when the process belongs to
// the group already, or when the node cannot be examined.
std::string device_group_to_join(const std::string& path);

namespace serial_detail {
// The calls through which a port reaches its device, in one table: by default
// the system's own. A test may wrap an entry to see what the port asks of the
// system (the wait it hands to poll); a fuzz target may replace them all to
// play a line without a device.
struct PortCalls {
  int (*open)(const char* path);                      // the terminal, unshared; -1 and errno when that fails
  bool (*set_line)(int fd, unsigned baud);            // raw 8N2 at baud; reads that return at once
  bool (*set_modem_line)(int fd, int line, bool on);  // line: TIOCM_DTR or TIOCM_RTS
  int (*poll)(pollfd* fds, nfds_t count, int timeout_ms);
  ssize_t (*read)(int fd, void* out, std::size_t size);
  ssize_t (*write)(int fd, const void* bytes, std::size_t size);
  bool (*discard_input)(int fd);
  int (*drain)(int fd);  // as tcdrain
  int (*close)(int fd);
};
extern const PortCalls system_port_calls;
// Makes every port use these calls; nullptr restores the system's. Returns the
// calls replaced.
const PortCalls* set_port_calls(const PortCalls* calls);

// Sets a speed that has no B constant (termios2 with BOTHER); kept in a source
// of its own because the kernel's termios2 header clashes with <termios.h>.
bool set_custom_speed(int fd, unsigned baud);
}  // namespace serial_detail
