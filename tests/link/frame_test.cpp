/*
 * Pins the bytes that build_frame lays out and the checksum that closes them. Known frames are
 * compared byte for byte, and built frames are fed back through crc_feed as a receiver would do
 * it. crc_of steps a local state, while the CrcFeed tests share the global crc_register, so each
 * run there starts with crc_feed(1, 0).
 */
#include "link/frame.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support.h"

using test_support::Bytes;
using test_support::from_hex;
using test_support::hex;

namespace {

Bytes frame_of(const char* text) {
  // Four bytes surround the text: LF before it, CR and two CRC bytes after it.
  Bytes out(std::strlen(text) + 4);
  build_frame(text, out.data());
  return out;
}

std::uint16_t crc_of(const Bytes& bytes) {
  crc_state s;
  for (auto b : bytes) crc_step(s, b);
  // The two zero bytes stand where a frame carries its CRC.
  crc_step(s, 0);
  crc_step(s, 0);
  return static_cast<std::uint16_t>(s.hi << 8 | s.lo);
}

}  // namespace

TEST(Crc, CheckValueOfTheNineDigits) {
  EXPECT_EQ(crc_of(test_support::bytes_of("123456789")), 0xA829);
}

TEST(Frame, KnownFrames) {
  struct Case {
    const char* text;
    const char* frame;
  } cases[] = {
      {"", "0A 0D 80 09"},
      {"R6;1;", "0A 52 36 3B 31 3B 0D 32 D4"},
      {"B;1;5;0;", "0A 42 3B 31 3B 35 3B 30 3B 0D E1 25"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(frame_of(c.text)), hex(from_hex(c.frame))) << c.text;
}

TEST(Frame, TrailingZeroCrcByteIsPartOfTheFrame) {
  const Bytes f = frame_of("F;01;08;17;00;00;31;08;17;23;59;");
  ASSERT_EQ(f.size(), 36u);
  EXPECT_EQ(f[33], 0x0D);
  EXPECT_EQ(f[34], 0x31);
  EXPECT_EQ(f[35], 0x00);
}

TEST(CrcFeed, AcceptedFrameLeavesZeroAndEveryBitFlipIsCaught) {
  for (const char* text : {"", "R6;1;", "B;1;5;0;", "F;01;08;17;00;00;31;08;17;23;59;", "0;1;ABC"}) {
    const Bytes f = frame_of(text);
    crc_feed(1, 0);
    // Starts at 1 because the LF is outside the CRC.
    for (std::size_t i = 1; i < f.size(); ++i) crc_feed(0, f[i]);
    EXPECT_EQ(crc_register.hi, 0) << text;
    EXPECT_EQ(crc_register.lo, 0) << text;
    for (std::size_t i = 1; i < f.size(); ++i) {
      for (int bit = 0; bit < 8; ++bit) {
        Bytes g = f;
        g[i] ^= static_cast<std::uint8_t>(1u << bit);
        crc_feed(1, 0);
        for (std::size_t k = 1; k < g.size(); ++k) crc_feed(0, g[k]);
        EXPECT_FALSE(crc_register.hi == 0 && crc_register.lo == 0) << text << " byte " << i << " bit " << bit;
      }
    }
  }
}

TEST(CrcFeed, OnlyOneResets) {
  for (int reset : {0, 2, -1}) {
    crc_feed(1, 0);
    // The register is already zero here, so a reset would leave it zero; 0x31 must enter the sum
    // instead.
    crc_feed(reset, 0x31);
    EXPECT_FALSE(crc_register.hi == 0 && crc_register.lo == 0) << reset;
  }
  // With 1 the data byte is ignored.
  crc_feed(1, 0x31);
  EXPECT_EQ(crc_register.hi, 0);
  EXPECT_EQ(crc_register.lo, 0);
}
