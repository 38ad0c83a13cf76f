/*
 * Computes the link's CRC and builds frames; crc_step serves both the local register in
 * build_frame and the shared crc_register behind crc_feed.
 */
#include "link/frame.h"

#include <cstring>

#include "link/locked_code.h"

crc_state crc_register;
std::uint8_t reply_buffer[reply_buffer_size];

LINK_CODE void crc_step(crc_state& state, std::uint8_t c) {
  // Bit j of x is the XOR of bits j..7 of hi: the byte-wise division by x^16 + x^15 + 1.
  std::uint8_t x = state.hi;
  for (int shift = 1; shift < 8; ++shift) x ^= static_cast<std::uint8_t>(state.hi >> shift);
  // With hi = 0x01, lo = 0 and c = 0, x is 0x01 and the register becomes 0x80, 0x01.
  const std::uint8_t old_lo = state.lo;
  state.lo = static_cast<std::uint8_t>(c ^ x);
  state.hi = static_cast<std::uint8_t>(old_lo ^ ((x & 1u) << 7));
}

LINK_CODE std::uint8_t* build_frame(const char* text, std::uint8_t* out) {
  const std::size_t n = std::strlen(text);
  out[0] = control_byte::LF;
  std::memcpy(out + 1, text, n);
  out[n + 1] = control_byte::CR;
  crc_state crc;
  for (std::size_t i = 1; i <= n + 1; ++i) crc_step(crc, out[i]);
  // Two zero steps push the last bytes through; a receiver that feeds the CRC bytes in their place
  // ends at zero.
  crc_step(crc, 0);
  crc_step(crc, 0);
  out[n + 2] = crc.hi;
  out[n + 3] = crc.lo;
  return out;
}

LINK_CODE void crc_feed(int reset, std::uint8_t byte) {
  if (reset == 1) {
    crc_register = {};
    return;
  }
  crc_step(crc_register, byte);
}
