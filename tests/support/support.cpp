/*
 * Converts between byte vectors and text, so that tests can write bytes as hex or plain characters
 * and print them back.
 */
#include "support.h"

#include <cstdio>
#include <stdexcept>

namespace test_support {

std::string hex(const Bytes& bytes) {
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Four chars fit the longest piece: a blank, two digits and the terminator.
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
    out += buf;
  }
  return out;
}

Bytes from_hex(std::string_view text) {
  Bytes out;
  // High digit waiting for its partner, or -1 for none: "0A" stores 0, then pushes 0 * 16 + 10 =
  // 10.
  int pending = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c == ' ') continue;
    else throw std::invalid_argument("bad hex text");
    if (pending < 0) pending = v;
    else {
      out.push_back(static_cast<std::uint8_t>(pending * 16 + v));
      pending = -1;
    }
  }
  if (pending >= 0) throw std::invalid_argument("odd hex text");
  return out;
}

Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

}  // namespace test_support
