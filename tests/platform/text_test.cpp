/*
 * Checks the conversions between Windows-1251, UTF-8 and UTF-16 and the _a literal. Single bytes
 * are compared with iconv and sent there and back; fixed strings then pin down what happens to
 * malformed input and to characters the code page lacks.
 */
#include "platform/rtl/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {
// The C library's own Windows-1251 converter, as an independent reference.
std::string iconv_utf8(const std::string& in) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  // No character takes more than four bytes in UTF-8, so the output cannot run out of room.
  std::string out(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  char* dst = out.data();
  size_t left = in.size(), room = out.size();
  const size_t r = iconv(cd, &src, &left, &dst, &room);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return "<fail>";
  out.resize(out.size() - room);
  return out;
}
}  // namespace

TEST(Text, EveryByteMatchesTheReferenceAndRoundTrips) {
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    // iconv has no character for 0x98, so there is nothing to compare, but the byte must still
    // survive both round trips.
    if (b != 0x98) {
      EXPECT_EQ(rtl::cp1251_to_utf8(one), iconv_utf8(one)) << b;
    }
    EXPECT_EQ(rtl::utf8_to_cp1251(rtl::cp1251_to_utf8(one)), one) << b;
    EXPECT_EQ(rtl::utf16_to_cp1251(rtl::cp1251_to_utf16(one)), one) << b;
  }
}

TEST(Text, LiteralIsWindows1251) {
  EXPECT_EQ("Каса"_a, "\xCA\xE0\xF1\xE0");
  EXPECT_EQ("ІЇЄ №"_a, "\xB2\xAF\xAA \xB9");
  EXPECT_EQ(""_a, "");
  EXPECT_EQ("вер. 1.29"_a.size(), 9u);
}

TEST(Text, WhatHasNoFormBecomesAQuestionMark) {
  EXPECT_EQ(rtl::utf8_to_cp1251("a\xE2\x82\xAC\xE4\xB8\xAD"
                                "b"),
            "a\x88?b");                                     // euro sign, a CJK character
  EXPECT_EQ(rtl::utf8_to_cp1251("\xF0\x9F\x98\x80"), "?");  // outside the BMP
  EXPECT_EQ(rtl::utf8_to_cp1251("\xC3"), "?");              // cut sequence
  // Each byte of the overlong pair gives its own question mark, unlike the whole CJK character
  // above, which gives one.
  EXPECT_EQ(rtl::utf8_to_cp1251("\xC0\xAF"), "??");         // overlong
  EXPECT_EQ(rtl::utf16_to_cp1251(u"\xD800x"), "?x");        // lone surrogate
  EXPECT_EQ(rtl::utf16_to_cp1251(u"\U0001F600"), "?");
  EXPECT_EQ(rtl::utf8_to_cp1251("й\x7F\xD0"), "\xE9\x7F?");  // after a letter, every ASCII byte stands as it is
  EXPECT_EQ(rtl::utf16_to_utf8(u"Каса \U0001F600\xD800x\xDC00"), "Каса \xF0\x9F\x98\x80?x?");
}
