/*
 * Converts between Windows-1251, UTF-8 and UTF-16 by way of single code points: each input
 * character is decoded to one and then encoded by append_utf8 or unicode_to_cp1251. Conversions
 * out of Windows-1251 lose nothing, as each byte has a code point; those into it write '?' for
 * what the code page lacks. The reverse table is built on the first lookup that needs it and only
 * read afterwards.
 */
#include "platform/rtl/text.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace rtl {

char32_t cp1251_to_unicode(unsigned char byte) {
  return byte < 0x80 ? byte : detail::cp1251_high[byte - 0x80];
}

namespace {

struct ReverseTable {
  // Sorted (code point, byte) pairs for the upper half; looked up by binary search.
  std::array<std::pair<char16_t, unsigned char>, 128> pairs{};
  // cp1251_high is in byte order, where the code points rise and fall, so it must be sorted before
  // a binary search; the pair keeps each byte with its character.
  ReverseTable() {
    for (std::size_t k = 0; k < 128; ++k) pairs[k] = {detail::cp1251_high[k], static_cast<unsigned char>(0x80 + k)};
    std::sort(pairs.begin(), pairs.end());
  }
};

const ReverseTable& reverse_table() {
  static const ReverseTable table;
  return table;
}

// U+0410 takes the two-byte branch and gives D0 90. Surrogates are not checked here: callers must
// have joined or replaced them.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

char unicode_to_cp1251(char32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  // А..я, most of every Ukrainian or Russian text, stand in order at 0xC0..0xFF.
  if (c >= 0x0410 && c <= 0x044F) return static_cast<char>(0xC0 + (c - 0x0410));
  if (c > 0xFFFF) return '?';
  const auto& pairs = reverse_table().pairs;
  // The 0 is below every stored byte, so the search lands on the pair for c if there is one.
  // Otherwise it lands on the next higher code point or the end, and the test below rejects both.
  auto it =
      std::lower_bound(pairs.begin(), pairs.end(), std::pair<char16_t, unsigned char>{static_cast<char16_t>(c), 0});
  if (it != pairs.end() && it->first == c) return static_cast<char>(it->second);
  return '?';
}

std::string cp1251_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char ch : text) append_utf8(out, cp1251_to_unicode(static_cast<unsigned char>(ch)));
  return out;
}

AnsiString utf8_to_cp1251(std::string_view s) {
  // Names and numbers, most of a journal, are ASCII: the same bytes.
  std::size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  if (i == s.size()) return AnsiString(s);
  // A sequence of one to four bytes writes one byte, and so does a bad byte, so w cannot pass the
  // end. The resize below drops the unused rest.
  AnsiString out(s.size(), '\0');  // never longer than the UTF-8
  std::memcpy(out.data(), s.data(), i);
  char* w = out.data() + i;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      *w++ = static_cast<char>(b);
      ++i;
      continue;
    }
    // Length 0 marks a byte that cannot start a sequence: a stray continuation byte, or 0xF8 and
    // above.
    std::size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    char32_t c = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    // The length is tested before the continuation bytes are read, so a sequence cut off by the
    // end of the text is malformed and nothing past the end is touched.
    bool ok = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + k]);
      ok = (cb & 0xC0) == 0x80;
      c = (c << 6) | (cb & 0x3F);
    }
    // Overlong forms and surrogates are malformed too.
    static constexpr char32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, below the 0x80 that two bytes must reach, so it fails and ends as two
    // '?'.
    if (ok && (c < min_for_len[len] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)) ok = false;
    if (!ok) {
      *w++ = '?';
      // Moves on by one byte, not by len, so a good character after a broken start survives: E2 41
      // gives "?A".
      ++i;
      continue;
    }
    *w++ = unicode_to_cp1251(c);
    i += len;
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
  return out;
}

WideString cp1251_to_utf16(std::string_view text) {
  WideString out;
  out.reserve(text.size());
  // Table entries fit 16 bits, so each byte gives exactly one unit and no surrogate pairs arise.
  for (char ch : text) out += static_cast<char16_t>(cp1251_to_unicode(static_cast<unsigned char>(ch)));
  return out;
}

std::string utf16_to_utf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // ++i also consumes the low half. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[++i] - 0xDC00));
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += '?';
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

AnsiString utf16_to_cp1251(std::u16string_view s) {
  AnsiString out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Skipping the low half makes a pair one '?' instead of two.
      ++i;  // a supplementary character: never in the code page
      out += '?';
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += '?';
    } else {
      out += unicode_to_cp1251(u);
    }
  }
  return out;
}

}  // namespace rtl
