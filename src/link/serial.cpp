#include "link/serial.h"

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

#include "link/codepage.h"
#include "link/command.h"
#include "link/frame.h"
#include "link/locked_code.h"
#include "platform/rtl/sleep.h"
#include "platform/win/priority.h"
#include "platform/win/serial.h"

namespace {

constexpr int select_attempts = 5;
constexpr int exchange_attempts = 10;
constexpr unsigned read_timeout_ms = 300;
constexpr std::size_t port_queue_size = 1024;
// Text and CR of an R reply.
constexpr std::size_t r_area_size = 100;
// B gives a slow register time: this many empty reads, each followed by a sleep.
constexpr int patient_reads = 11;
constexpr unsigned patient_sleep_ms = 1000;
constexpr unsigned f_sleep_after_ack_ms = 1000;

SerialPort port_handle;
int open_error = 0;
// Tens and units digit of the last device number given to an exchange.
char address_digits[2] = {'0', '1'};
LockedRange locked_code;

enum class Kind { r, f, b, b_print };

enum class TextEnd { cr, missing, overflow };

LINK_CODE void send(const std::uint8_t* bytes, std::size_t size) {
  port_handle.write(bytes, size);  // a failed write shows up as a missing answer
}

template <std::size_t N>
void send(const std::uint8_t (&run)[N]) {
  send(run, N);
}

LINK_CODE bool read_byte(std::uint8_t& b) {
  return port_handle.read(&b, 1) == 1;
}

// Reads a reply text into reply_buffer from byte 0: PAD dropped, the CR stored
// and ending it. Bounded by the buffer, and by as many PAD bytes as it holds, so
// that a hostile line cannot keep the exchange reading.
LINK_CODE TextEnd read_text(bool feed_crc, std::size_t& length) {
  std::size_t stored = 0;
  std::size_t pads = 0;
  for (;;) {
    std::uint8_t b;
    if (!read_byte(b)) return TextEnd::missing;
    if (feed_crc) crc_feed(0, b);
    if (b == control_byte::PAD) {
      if (++pads > reply_buffer_size) return TextEnd::overflow;
      continue;
    }
    if (stored == reply_buffer_size) return TextEnd::overflow;
    reply_buffer[stored++] = b;
    if (b == control_byte::CR) {
      length = stored - 1;
      return TextEnd::cr;
    }
  }
}

// One read as B does it: empty reads are slept on and counted in `empty`;
// false once `patient_reads` of them have passed.
LINK_CODE bool read_patiently(std::uint8_t& b, int& empty) {
  while (empty < patient_reads) {
    if (read_byte(b)) return true;
    ++empty;
    Sleep(patient_sleep_ms);
  }
  return false;
}

LINK_CODE void set_address(int device) {
  address_digits[0] = static_cast<char>('0' + device / 10);
  address_digits[1] = static_cast<char>('0' + device % 10);
}

// The attempts shared by the four exchanges; the arguments are checked and the
// address set. R's reply goes to out.
LINK_CODE int run_exchange(Kind kind, const std::string& command, std::uint8_t* out, int translate) {
  using namespace control_byte;
  std::vector<std::uint8_t> frame(command.size() + 4);
  build_frame(command.c_str(), frame.data());

  PriorityBoost boost;  // restored on every return
  send(link_run::pad11);
  // Whatever an earlier exchange left unread (the rest of a reply longer than
  // its area, bytes behind a reply) would be taken for this one's answers.
  port_handle.discard_input();

  const bool is_r = kind == Kind::r;
  bool ended_on_error_reply = false;
  std::uint8_t r_area[r_area_size];
  std::size_t length = 0;
  bool accepted = false;
  auto fail = [&](bool deselect) {
    if (deselect) send(link_run::short_deselect);
    return link_status::no_reply;
  };

  for (int attempt = 0; attempt < exchange_attempts && !accepted; ++attempt) {
    if (select_device() != 0) return link_status::no_answer;
    send(link_run::pad11);
    send(frame.data(), frame.size());

    std::uint8_t b = 0;
    int empty = 0;
    const bool got = kind == Kind::b ? read_patiently(b, empty) : read_byte(b);
    if (is_r && (!got || b != ACK)) return fail(false);
    if (!got) return fail(true);
    if (b != ACK) {
      ended_on_error_reply = false;
      continue;
    }
    if (kind == Kind::f) Sleep(f_sleep_after_ack_ms);

    if (kind == Kind::b) {
      empty = 0;
      std::size_t dropped = 0;
      do {
        if (!read_patiently(b, empty) || (b != LF && ++dropped == reply_buffer_size)) return fail(true);
      } while (b != LF);
    } else if (!read_byte(b)) {
      return fail(!is_r);
    }

    if (is_r) {
      crc_feed(1, 0);
      std::size_t stored = 0;
      for (;;) {
        if (!read_byte(b) || stored == r_area_size) return fail(false);
        crc_feed(0, b);
        r_area[stored++] = b;
        if (b == CR) break;
      }
      length = stored - 1;
    } else {
      if (kind == Kind::b) crc_feed(1, 0);
      if (read_text(kind == Kind::b, length) != TextEnd::cr) return fail(true);
    }

    const bool check_crc = is_r || kind == Kind::b;
    for (int i = 0; i < 2; ++i) {
      if (!read_byte(b)) return fail(!is_r);
      if (check_crc) crc_feed(0, b);
    }
    if (check_crc && (crc_register.hi != 0 || crc_register.lo != 0)) return link_status::crc_error;

    send(link_run::ack);
    ended_on_error_reply = (is_r ? r_area[0] : reply_buffer[0]) == 'E';
    accepted = !ended_on_error_reply;
  }

  if (is_r) {
    send(link_run::r_closing);
    if (!accepted) return link_status::error_reply;
    for (std::size_t i = 0; i < length; ++i) out[i] = translate ? translate_from_device(r_area[i]) : r_area[i];
    out[length] = 0;  // in place of the CR
    return static_cast<int>(length);
  }
  send(link_run::fb_closing);
  if (!accepted) {
    if (!ended_on_error_reply) return link_status::no_reply;
    send(link_run::short_deselect);
    return link_status::error_reply;
  }
  return kind == Kind::b_print ? static_cast<int>(length) : static_cast<int>(frame.size());
}

// F and B: "<letter>;" + data, translated when asked.
int exchange_data(Kind kind, char letter, int device, const char* data, int translate) {
  const auto command = fb_command_text(letter, data, translate);
  if (!command) return link_status::bad_parameter;
  set_address(device);
  return run_exchange(kind, *command, nullptr, translate);
}

}  // namespace

int open_port(const char* name, int baud) {
  locked_code.lock(__start_rontavel_link, __stop_rontavel_link);  // best effort
  open_error = 0;
  if (baud < 0 || !SerialPort::is_supported_baud(static_cast<unsigned>(baud))) return link_status::bad_parameter;
  if (name == nullptr || !port_handle.open(name)) {
    open_error = name != nullptr ? port_handle.open_error() : ENOENT;
    return link_status::port_open_failed;
  }
  port_handle.set_queues(port_queue_size, port_queue_size);
  if (!port_handle.set_line(static_cast<unsigned>(baud)) || !port_handle.set_read_timeout(read_timeout_ms))
    return link_status::port_setup_failed;
  port_handle.set_dtr(true);  // pseudo-terminals have no modem lines: ignored
  port_handle.set_rts(false);
  return 1;
}

int port_open_error() {
  return open_error;
}

int close_port() {
  locked_code.unlock();
  send(link_run::short_deselect);
  port_handle.drain();
  return port_handle.close() ? 1 : -1;
}

bool set_device_address(int device) {
  if (!valid_device(device)) return false;
  set_address(device);
  return true;
}

LINK_CODE int select_device() {
  using namespace control_byte;
  const std::uint8_t select[] = {DC1, DC1, static_cast<std::uint8_t>(address_digits[0]),
                                 static_cast<std::uint8_t>(address_digits[1])};
  for (int attempt = 0; attempt < select_attempts; ++attempt) {
    send(link_run::pad10);
    send(select);
    send(link_run::pad10);
    std::uint8_t b;
    if (!read_byte(b) || b != LF) continue;
    std::size_t length;
    if (read_text(false, length) != TextEnd::cr) continue;
    if (!read_byte(b) || !read_byte(b)) continue;  // the CRC, not checked
    send(link_run::ack);
    return 0;
  }
  send(link_run::short_deselect);
  return link_status::no_answer;
}

int exchange_r(int device, int table, int row, std::uint8_t* out, int mode, int translate) {
  if (!valid_mode(mode)) return link_status::bad_mode;
  if (!valid_device(device)) return link_status::bad_parameter;
  const auto command = r_command_text(table, row);
  if (!command) return link_status::bad_parameter;
  set_address(device);
  return run_exchange(Kind::r, *command, out, translate);
}

int exchange_f(int device, const char* data, int mode, int translate) {
  if (!valid_mode(mode)) return link_status::bad_mode;
  if (!valid_device(device)) return link_status::bad_parameter;
  return exchange_data(Kind::f, 'F', device, data, translate);
}

int exchange_b(int device, const char* data, int /*mode: not tested*/, int translate) {
  if (!valid_device(device)) return link_status::bad_parameter;
  return exchange_data(Kind::b, 'B', device, data, translate);
}

int exchange_b_print(const char* data, int device, int mode, int translate) {
  if (!valid_mode(mode)) return link_status::bad_mode;
  if (!valid_device(device)) return link_status::bad_parameter;
  return exchange_data(Kind::b_print, 'B', device, data, translate);
}
