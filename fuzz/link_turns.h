// A link fuzz input read as a conversation: one turn for every select or
// exchange the system starts, each with the bytes of the register's side.
//
//   turn := op (1 byte), length (2 bytes, low byte first), payload (length bytes)
//
// A payload cut short by the input's end is taken as it stands. The op's low
// three bits choose the call, bit 3 is the translate argument, bits 4 to 6 the
// device number less one (1 to 8); with bit 7 set the register's CRCs are made
// right (set_crc), so that mutated replies still reach the paths behind the
// CRC check.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "link/frame.h"

namespace link_turns {

// Takes the input apart from its start; whatever is asked past its end comes
// back short.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : at_(data), end_(data + size) {}

  bool done() const { return at_ == end_; }
  std::uint8_t byte() { return done() ? 0 : *at_++; }
  // Two bytes, low byte first.
  std::size_t length() {
    const std::size_t low = byte();
    return low | static_cast<std::size_t>(byte()) << 8;
  }
  // Up to n bytes; n becomes the count taken.
  const std::uint8_t* bytes(std::size_t& n) {
    const std::uint8_t* start = at_;
    n = std::min(n, static_cast<std::size_t>(end_ - at_));
    at_ += n;
    return start;
  }

 private:
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

struct Turn {
  unsigned call;
  int translate;
  int device;
  bool right_crcs;
  const std::uint8_t* payload;
  std::size_t size;
};

inline bool next_turn(Reader& input, Turn& turn) {
  if (input.done()) return false;
  const std::uint8_t op = input.byte();
  turn.call = op & 7u;
  turn.translate = (op >> 3) & 1;
  turn.device = 1 + ((op >> 4) & 7);
  turn.right_crcs = (op & 0x80) != 0;
  turn.size = input.length();
  turn.payload = input.bytes(turn.size);
  return true;
}

// Writes behind the CR at bytes[cr] the two CRC bytes that the link expects
// for bytes[first] to bytes[cr]; the caller makes sure they are there.
inline void set_crc(std::uint8_t* bytes, std::size_t first, std::size_t cr) {
  crc_state crc;
  for (std::size_t i = first; i <= cr; ++i) crc_step(crc, bytes[i]);
  crc_step(crc, 0);
  crc_step(crc, 0);
  bytes[cr + 1] = crc.hi;
  bytes[cr + 2] = crc.lo;
}

// The results an exchange with good arguments may end with besides success.
inline bool failed_exchange(int r, bool checks_crc) {
  return r == link_status::no_answer || r == link_status::no_reply || r == link_status::error_reply ||
         (checks_crc && r == link_status::crc_error);
}

// A result the link does not promise is a finding.
inline void require(bool holds, const char* what, int result) {
  if (holds) return;
  std::fprintf(stderr, "link fuzz: %s (result %d)\n", what, result);
  std::abort();
}

}  // namespace link_turns
