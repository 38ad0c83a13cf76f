/*
 * Translates bytes between Windows-1251 and the register's 7-bit code, and decodes base64. Both
 * tables are computed by constexpr functions and then only indexed. Letter case does not survive a
 * round trip: small letters that have a code share it with their capital.
 */
#include "link/codepage.h"

namespace {

constexpr std::array<std::uint8_t, 256> make_to_device() {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    std::uint8_t v = 0x20;
    if (b <= 0x5F) v = static_cast<std::uint8_t>(b);
    else if (b == 0x60) v = 0x20;
    else if (b <= 0x7A) v = static_cast<std::uint8_t>(b - 0x20);
    else if (b <= 0x7F) v = static_cast<std::uint8_t>(b - 0x20);
    else if (b >= 0xC0) {
      // Lower-case Cyrillic takes the place of its capital.
      const int capital = b >= 0xE0 ? b - 0x20 : b;
      // 0xE6 becomes capital 0xC6 and then 0x66. The 26 capitals up to 0xD9 fill 0x60 to 0x79 in
      // order; the six after them need the tail table.
      if (capital <= 0xD9) v = static_cast<std::uint8_t>(capital - 0xC0 + 0x60);
      else {
        constexpr std::uint8_t tail[] = {0x7A, 0x7E, 0x7B, 0x7F, 0x7C, 0x7D};  // Ъ Ы Ь Э Ю Я
        v = tail[capital - 0xDA];
      }
    }
    t[b] = v;
  }
  // Set after the loop, which has filled 0x80 to 0xBF with blanks.
  t[0xAA] = t[0xBA] = 0x5D;  // Є є
  t[0xAF] = t[0xBF] = 0x5C;  // Ї ї
  t[0xB2] = t[0xB3] = 0x5B;  // І і
  return t;
}

constexpr std::array<std::uint8_t, 128> make_from_device() {
  std::array<std::uint8_t, 128> t{};
  for (int b = 0; b < 128; ++b) t[b] = static_cast<std::uint8_t>(b);
  t[0x5B] = 0xB2;
  t[0x5C] = 0xAF;
  t[0x5D] = 0xAA;
  for (int b = 0x60; b <= 0x79; ++b) t[b] = static_cast<std::uint8_t>(b - 0x60 + 0xC0);
  t[0x7A] = 0xDA;
  t[0x7B] = 0xDC;
  t[0x7C] = 0xDE;
  t[0x7D] = 0xDF;
  t[0x7E] = 0xDB;
  t[0x7F] = 0xDD;
  return t;
}

int base64_value(char c) {
  const auto pos = base64_alphabet.find(c);
  return c != '\0' && pos != std::string::npos ? static_cast<int>(pos) : -1;
}

}  // namespace

const std::array<std::uint8_t, 256> cp1251_to_device = make_to_device();
const std::array<std::uint8_t, 128> device_to_cp1251 = make_from_device();
const std::string base64_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::uint8_t translate_from_device(std::uint8_t byte) {
  return byte < 0x80 ? device_to_cp1251[byte] : 0x20;
}

std::string base64_decode(std::string_view text) {
  std::string out;
  int group[4];
  int n = 0;
  auto flush = [&](int count) {
    // A group of count characters completes count - 1 bytes: "TWE=" stops at '=' with 19, 22 and
    // 4, which give 77 and 97, "Ma". The zero fill gives the unused places a defined value; the
    // bytes they touch are dropped.
    for (int k = count; k < 4; ++k) group[k] = 0;
    const unsigned char bytes[3] = {static_cast<unsigned char>((group[0] << 2) | (group[1] >> 4)),
                                    static_cast<unsigned char>(((group[1] & 0x0F) << 4) | (group[2] >> 2)),
                                    static_cast<unsigned char>(((group[2] & 0x03) << 6) | group[3])};
    const int keep = count == 4 ? 3 : count - 1;
    for (int k = 0; k < keep; ++k) out += static_cast<char>(bytes[k]);
  };
  for (char c : text) {
    const int v = base64_value(c);
    if (v < 0) break;
    group[n++] = v;
    if (n == 4) {
      flush(4);
      n = 0;
    }
  }
  if (n > 0) flush(n);
  return out;
}
