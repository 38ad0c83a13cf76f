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

// Both tables in full, row by row: the register's byte for every Windows-1251
// byte, and the Windows-1251 byte for every register byte.
TEST(CodePage, TablesInFull) {
  const char* const to_device[16] = {
      "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",  // 0x00
      "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F",  // 0x10
      "20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F",  // 0x20
      "30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F",  // 0x30
      "40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F",  // 0x40
      "50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F",  // 0x50
      "20 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F",  // 0x60: ` a..o
      "50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F",  // 0x70: p..z { | } ~ DEL
      "20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20",  // 0x80
      "20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20",  // 0x90
      "20 20 20 20 20 20 20 20 20 20 5D 20 20 20 20 5C",  // 0xA0: Є at AA, Ї at AF
      "20 20 5B 5B 20 20 20 20 20 20 5D 20 20 20 20 5C",  // 0xB0: І і at B2 B3, є at BA, ї at BF
      "60 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F",  // 0xC0: А..П
      "70 71 72 73 74 75 76 77 78 79 7A 7E 7B 7F 7C 7D",  // 0xD0: Р..Щ Ъ Ы Ь Э Ю Я
      "60 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F",  // 0xE0: а..п
      "70 71 72 73 74 75 76 77 78 79 7A 7E 7B 7F 7C 7D",  // 0xF0: р..щ ъ ы ь э ю я
  };
  const char* const from_device[8] = {
      "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",  // 0x00
      "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F",  // 0x10
      "20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F",  // 0x20
      "30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F",  // 0x30
      "40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F",  // 0x40
      "50 51 52 53 54 55 56 57 58 59 5A B2 AF AA 5E 5F",  // 0x50: І Ї Є at 5B..5D
      "C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 CA CB CC CD CE CF",  // 0x60: А..П
      "D0 D1 D2 D3 D4 D5 D6 D7 D8 D9 DA DC DE DF DB DD",  // 0x70: Р..Щ Ъ Ь Ю Я Ы Э
  };
  for (int row = 0; row < 16; ++row) {
    const test_support::Bytes got(cp1251_to_device.begin() + 16 * row, cp1251_to_device.begin() + 16 * row + 16);
    EXPECT_EQ(hex(got), hex(from_hex(to_device[row]))) << "cp1251_to_device row " << std::hex << 16 * row;
  }
  for (int row = 0; row < 8; ++row) {
    const test_support::Bytes got(device_to_cp1251.begin() + 16 * row, device_to_cp1251.begin() + 16 * row + 16);
    EXPECT_EQ(hex(got), hex(from_hex(from_device[row]))) << "device_to_cp1251 row " << std::hex << 16 * row;
  }
}

TEST(CodePage, DeviceBytesRoundTripAndHighBytesBecomeBlanks) {
  for (int b = 0; b < 128; ++b) EXPECT_EQ(cp1251_to_device[device_to_cp1251[b]], b) << b;
  for (int b = 0x80; b < 0x100; ++b) EXPECT_EQ(translate_from_device(static_cast<std::uint8_t>(b)), 0x20) << b;
}
