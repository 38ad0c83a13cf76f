// What the serial and USB transports share: control bytes, the frame with its
// CRC-16, the receiver's CRC check, the byte runs, the reply buffer and the
// result codes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace control_byte {
inline constexpr std::uint8_t LF = 0x0A;
inline constexpr std::uint8_t CR = 0x0D;
inline constexpr std::uint8_t DC1 = 0x11;
inline constexpr std::uint8_t DC3 = 0x13;
inline constexpr std::uint8_t ACK = 0x06;
inline constexpr std::uint8_t PAD = 0xFF;
}  // namespace control_byte

// Results of link operations: 0 or more is a length or count.
namespace link_status {
inline constexpr int no_answer = -1;
inline constexpr int bad_parameter = -2;
inline constexpr int port_open_failed = -3;
inline constexpr int port_setup_failed = -5;
inline constexpr int bad_mode = -10;
inline constexpr int no_reply = -12;
inline constexpr int error_reply = -15;
inline constexpr int crc_error = -1000;
}  // namespace link_status

struct crc_state {
  std::uint8_t hi = 0;
  std::uint8_t lo = 0;
};

// The receiver's running CRC, shared by every receiving exchange.
extern crc_state crc_register;

inline constexpr std::size_t reply_buffer_size = 1644;
// Filled by every select and exchange and read by the caller right after the
// call; never cleared, so bytes behind the latest reply are left from earlier ones.
extern std::uint8_t reply_buffer[reply_buffer_size];

// One CRC step (polynomial x^16 + x^15 + 1, MSB first) on a register.
void crc_step(crc_state& state, std::uint8_t byte);

// Writes LF, the text, CR and the CRC high and low bytes into out (at least
// strlen(text) + 4 bytes) and returns out. Write the frame by its length: the
// CRC bytes may be 0x00.
std::uint8_t* build_frame(const char* text, std::uint8_t* out);

// reset == 1 clears crc_register and ignores the byte; any other value feeds the byte.
void crc_feed(int reset, std::uint8_t byte);

// The byte runs around selects, frames and replies.
namespace link_run {
inline constexpr std::size_t lead_in_length = 11;       // 11 PAD, before an exchange's first select
inline constexpr std::size_t frame_lead_in_length = 11;  // 11 PAD, before every frame
inline constexpr std::uint8_t ack[] = {0xFF, 0xFF, 0xFF, control_byte::ACK, 0xFF, 0xFF, 0xFF};
inline constexpr std::uint8_t short_deselect[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, control_byte::DC3,
                                                  control_byte::DC3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr std::uint8_t r_closing[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, control_byte::DC3,
                                             control_byte::DC3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr std::uint8_t fb_closing[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                              0xFF, control_byte::DC3, control_byte::DC3, 0xFF, 0xFF,
                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                              0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr std::uint8_t pad10[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr std::uint8_t pad11[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}  // namespace link_run
