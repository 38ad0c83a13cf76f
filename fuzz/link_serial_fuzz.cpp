// Any bytes played as the register's side of the serial link, over the port
// layer with a line of its own in place of a device: each turn (link_turns.h)
// runs one select or exchange, and its payload reaches the port's input once
// the system selects the register, after whatever earlier turns left unread.
// A read past it times out at once. Every call must end with a result the link
// promises, its reply inside its area.
#include <poll.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "link/frame.h"
#include "link/serial.h"
#include "link_turns.h"
#include "platform/rtl/sleep.h"
#include "platform/win/serial.h"

namespace {

using link_turns::require;

struct Line {
  std::vector<std::uint8_t> input;  // brought in, not yet read
  std::size_t read_at = 0;
  std::vector<std::uint8_t> answer;  // the register's bytes of this turn, until it is selected
  bool answered = true;
} line;

int line_open(const char*) {
  return 3;
}
bool line_set_line(int, unsigned) {
  return true;
}
bool line_set_modem_line(int, int, bool) {
  return true;
}
int line_poll(pollfd* fds, nfds_t, int) {
  fds[0].revents = line.read_at < line.input.size() ? POLLIN : 0;
  return fds[0].revents != 0 ? 1 : 0;
}
ssize_t line_read(int, void* out, std::size_t size) {
  const std::size_t n = std::min(size, line.input.size() - line.read_at);
  std::memcpy(out, line.input.data() + line.read_at, n);
  line.read_at += n;
  return static_cast<ssize_t>(n);
}
ssize_t line_write(int, const void* bytes, std::size_t size) {
  // The register answers once it is selected.
  if (!line.answered && std::memchr(bytes, control_byte::DC1, size) != nullptr) {
    line.input.insert(line.input.end(), line.answer.begin(), line.answer.end());
    line.answered = true;
  }
  return static_cast<ssize_t>(size);
}
// Every run from an LF to the next CR is taken for a reply, whose CRC follows.
void make_crcs_right(std::vector<std::uint8_t>& bytes) {
  for (std::size_t lf = 0; lf < bytes.size(); ++lf) {
    if (bytes[lf] != control_byte::LF) continue;
    const auto* cr = static_cast<const std::uint8_t*>(std::memchr(&bytes[lf], control_byte::CR, bytes.size() - lf));
    if (cr == nullptr) return;
    const auto at = static_cast<std::size_t>(cr - bytes.data());
    if (at + 2 >= bytes.size()) return;
    link_turns::set_crc(bytes.data(), lf + 1, at);
    lf = at + 2;
  }
}

bool line_discard_input(int) {
  line.input.clear();
  line.read_at = 0;
  return true;
}
int line_drain(int) {
  return 0;
}
int line_close(int) {
  return 0;
}

const serial_detail::PortCalls line_calls = {line_open,  line_set_line,      line_set_modem_line, line_poll, line_read,
                                             line_write, line_discard_input, line_drain,          line_close};

// The reply text in reply_buffer ends with its CR inside the buffer.
bool reply_has_cr() {
  return std::memchr(reply_buffer, control_byte::CR, reply_buffer_size) != nullptr;
}

void run(const link_turns::Turn& turn) {
  static const char date_range[] = "01;12;16;00;00;15;01;17;09;05;";
  switch (turn.call % 5) {
    case 0: {
      const int r = select_device();
      require(r == 0 || r == link_status::no_answer, "select", r);
      if (r == 0) require(reply_has_cr(), "select answer without CR", r);
      break;
    }
    case 1: {
      // Exactly the 100 bytes the caller must give, so that a write past them is caught.
      const auto out = std::make_unique<std::uint8_t[]>(100);
      const int r = exchange_r(turn.device, 6, 1, out.get(), 1, turn.translate);
      require(link_turns::failed_exchange(r, true) || (r >= 0 && r < 100 && out[r] == 0), "R", r);
      break;
    }
    case 2: {
      const int r = exchange_f(turn.device, date_range, 0, turn.translate);
      require(link_turns::failed_exchange(r, false) || (r == 36 && reply_has_cr()), "F", r);
      break;
    }
    case 3: {
      const int r = exchange_b(turn.device, "1;25;0;", 0, turn.translate);
      require(link_turns::failed_exchange(r, true) || (r == 13 && reply_has_cr()), "B", r);
      break;
    }
    default: {
      const int r = exchange_b_print("1;25;0;", turn.device, 0, turn.translate);
      require(link_turns::failed_exchange(r, false) ||
                  (r >= 0 && static_cast<std::size_t>(r) < reply_buffer_size && reply_buffer[r] == control_byte::CR),
              "B-print", r);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool opened = [] {
    serial_detail::set_port_calls(&line_calls);
    rtl::set_sleeper([](unsigned) {});
    return open_port("/dev/ttyFUZZ", 115200) == 1;
  }();
  require(opened, "the port did not open", 0);

  line_discard_input(0);
  link_turns::Reader input(data, size);
  link_turns::Turn turn;
  while (link_turns::next_turn(input, turn)) {
    line.answer.assign(turn.payload, turn.payload + turn.size);
    if (turn.right_crcs) make_crcs_right(line.answer);
    line.answered = false;
    run(turn);
  }
  line.answered = true;
  return 0;
}
