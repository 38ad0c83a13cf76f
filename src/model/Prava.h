// Four access flags of a register table.
#pragma once

#include <cstdint>

// Keeps four one-byte values given at construction; the members are private and have no getters,
// so nothing outside reads them back.
class prava {
 public:
  prava(std::uint8_t right1, std::uint8_t right2, std::uint8_t right3, std::uint8_t right4)
      : right1(right1), right2(right2), right3(right3), right4(right4) {}

 private:
  [[maybe_unused]] std::uint8_t right1;
  [[maybe_unused]] std::uint8_t right2;
  [[maybe_unused]] std::uint8_t right3;
  [[maybe_unused]] std::uint8_t right4;
};
