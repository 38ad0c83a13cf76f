// System text: Windows-1251 bytes in a std::string, one byte per character.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

using AnsiString = std::string;
// Wide text as the GUI and the XML component hand it over (UTF-16).
using WideString = std::u16string;

namespace rtl {

// The Unicode code point of a Windows-1251 byte. 0x98 has no character in the
// code page and maps to U+0098 so that every byte survives a round trip.
char32_t cp1251_to_unicode(unsigned char byte);
// The Windows-1251 byte of a code point, or '?' when the code page has none.
char unicode_to_cp1251(char32_t code_point);

std::string cp1251_to_utf8(std::string_view text);
// Malformed UTF-8 sequences become '?', one per offending byte.
AnsiString utf8_to_cp1251(std::string_view text);
WideString cp1251_to_utf16(std::string_view text);
// Unpaired surrogates become '?'.
AnsiString utf16_to_cp1251(std::u16string_view text);
std::string utf16_to_utf8(std::u16string_view text);

namespace detail {

consteval char32_t decode_at(const char* s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
  if (b < 0x80) {
    i += 1;
    return b;
  }
  if ((b & 0xE0) == 0xC0) {
    char32_t c = (static_cast<char32_t>(b & 0x1F) << 6) | cont(1);
    i += 2;
    return c;
  }
  if ((b & 0xF0) == 0xE0) {
    char32_t c = (static_cast<char32_t>(b & 0x0F) << 12) | (cont(1) << 6) | cont(2);
    i += 3;
    return c;
  }
  char32_t c = (static_cast<char32_t>(b & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
  i += 4;
  return c;
}

// Code points of 0x80..0xFF in Windows-1251 (0x98 stands for itself).
inline constexpr std::array<char16_t, 128> cp1251_high = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

void no_cp1251_form();  // not constexpr: calling it in a literal stops the build

consteval char encode_literal_char(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  for (std::size_t k = 0; k < cp1251_high.size(); ++k)
    if (cp1251_high[k] == c) return static_cast<char>(0x80 + k);
  no_cp1251_form();
  return '?';
}

template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
  }
  consteval std::size_t length() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < N;) {
      decode_at(bytes, i);
      ++count;
    }
    return count;
  }
};

template <Utf8Literal L>
consteval auto encode_literal() {
  std::array<char, L.length()> out{};
  std::size_t o = 0;
  for (std::size_t i = 0; i + 1 < sizeof(L.bytes);) out[o++] = encode_literal_char(decode_at(L.bytes, i));
  return out;
}

}  // namespace detail
}  // namespace rtl

// "Каса"_a: a UTF-8 source literal turned into Windows-1251 bytes at compile
// time; a character without a Windows-1251 form does not compile.
template <rtl::detail::Utf8Literal L>
AnsiString operator""_a() {
  static constexpr auto bytes = rtl::detail::encode_literal<L>();
  return AnsiString(bytes.data(), bytes.size());
}
