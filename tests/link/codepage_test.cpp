#include "link/codepage.h"

#include <gtest/gtest.h>

#include "platform/rtl/text.h"
#include "support.h"

using test_support::from_hex;
using test_support::hex;

namespace {
test_support::Bytes to_device(const AnsiString& text) {
  test_support::Bytes out;
  for (unsigned char c : text) out.push_back(cp1251_to_device[c]);
  return out;
}
AnsiString from_device(const test_support::Bytes& bytes) {
  AnsiString out;
  for (auto b : bytes) out += static_cast<char>(translate_from_device(b));
  return out;
}
}  // namespace

TEST(Base64, Decodes) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"TWFu", "4D 61 6E"},
      {"TWE=", "4D 61"},
      {"TWE", "4D 61"},
      {"TQ==", "4D"},
      {"TQ", "4D"},
      {"T", ""},
      {"", ""},
      {"TWFu\r\nTWFu", "4D 61 6E"},
      {"AAAA", "00 00 00"},
      {"TWFu-TWFu", "4D 61 6E"},
      {"TW_u", "4D"},
      {std::string("TWFu\0TWFu", 9), "4D 61 6E"},
      {"TWFu TWFu", "4D 61 6E"},
      {"////", "FF FF FF"},
  };
  for (const auto& c : cases) {
    const std::string got = base64_decode(c.in);
    EXPECT_EQ(hex(test_support::Bytes(got.begin(), got.end())), hex(from_hex(c.out))) << c.in;
  }
}

TEST(CodePage, ExamplesBothWays) {
  EXPECT_EQ(hex(to_device("Каса 1"_a)), "6A 60 71 60 20 31");
  EXPECT_EQ(from_device(from_hex("6A 60 71 60")), "КАСА"_a);
  EXPECT_EQ(hex(to_device("Ґ"_a + "Ё"_a + "\x80")), "20 20 20");
  EXPECT_EQ(hex(to_device("[x]")), "5B 58 5D");
  EXPECT_EQ(from_device(from_hex("5B 58 5D")), "ІXЄ"_a);
  EXPECT_EQ(hex(to_device("`abzЪЫЬЭЮЯъыьэюяїєі{~"_a)),
            "20 41 42 5A 7A 7E 7B 7F 7C 7D 7A 7E 7B 7F 7C 7D 5C 5D 5B 5B 5E");
}

TEST(CodePage, DeviceBytesRoundTripAndHighBytesBecomeBlanks) {
  for (int b = 0; b < 128; ++b) EXPECT_EQ(cp1251_to_device[device_to_cp1251[b]], b) << b;
  for (int b = 0x80; b < 0x100; ++b) EXPECT_EQ(translate_from_device(static_cast<std::uint8_t>(b)), 0x20) << b;
}
