#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

#include "platform/rtl/number_text.h"
#include "platform/rtl/sysutils.h"
#include "platform/rtl/variant.h"
#include "user_locale.h"

namespace {

struct IntCase {
  const char* text;
  std::optional<int> value;  // nothing: the conversion fails
};

// Leading blanks are skipped, trailing ones refused. A dollar sign starts a hexadecimal number and
// may follow a sign; leading zeros do not mean octal. Decimal text must fit a signed int, but
// hexadecimal text may fill all 32 bits: $FFFFFFFF gives -1, and $100000000 needs a 33rd bit and
// fails.
const IntCase int_cases[] = {
    {"0", 0},
    {"12", 12},
    {"  12", 12},
    {"+7", 7},
    {"-300", -300},
    {"007", 7},
    {"2147483647", 2147483647},
    {"-2147483648", std::numeric_limits<int>::min()},
    {"$1F", 31},
    {"$ff", 255},
    {"-$10", -16},
    {"$7FFFFFFF", 2147483647},
    {"$FFFFFFFF", -1},  // a 32-bit pattern
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999999999999", std::nullopt},
    {"$100000000", std::nullopt},
    {"", std::nullopt},
    {" ", std::nullopt},
    {"-", std::nullopt},
    {"$", std::nullopt},
    {"12 ", std::nullopt},
    {"1.5", std::nullopt},
    {"1e2", std::nullopt},
    {"abc", std::nullopt},
    {"0x10", std::nullopt},
    {"--1", std::nullopt},
    {"- 1", std::nullopt},
};

TEST(StrToInt, Table) {
  for (const auto& c : int_cases) {
    SCOPED_TRACE(c.text);
    if (c.value) {
      EXPECT_EQ(StrToInt(c.text), *c.value);
      // No row expects 99, so a returned fallback cannot pass for a parsed number.
      EXPECT_EQ(StrToIntDef(c.text, 99), *c.value);
    } else {
      EXPECT_THROW(StrToInt(c.text), EConvertError);
      EXPECT_EQ(StrToIntDef(c.text, 99), 99);
    }
  }
}

TEST(StrToInt, EmbeddedZeroAndTheMessage) {
  // The length is given because the text holds a zero byte; a conversion that stopped there would
  // return 1. The literal is split since \02 would read as a single octal escape.
  EXPECT_THROW(StrToInt(AnsiString("1\0"
                                   "2",
                                   3)),
               EConvertError);
  try {
    StrToInt("abc");
    // FAIL returns from the test, so a conversion that succeeds by mistake is reported and does
    // not skip the message check unseen.
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, "'abc' is not a valid integer value");
  }
  try {
    StrToInt("");
    // The handler below takes the base class, so the message must be readable through Exception
    // too.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "'' is not a valid integer value");
  }
}

// StrToInt returns the full int and only the cast narrows it, modulo 65536: 70000 - 65536 = 4464
// and 32768 - 65536 = -32768.
TEST(StrToInt, SixteenBitStoreTakesTheLowBits) {
  // How the journal stores its signed 16-bit NS field.
  EXPECT_EQ(static_cast<std::int16_t>(StrToInt("70000")), 4464);
  EXPECT_EQ(static_cast<std::int16_t>(StrToInt("-1")), -1);
  EXPECT_EQ(static_cast<std::int16_t>(StrToInt("32768")), -32768);
}

TEST(IntToStr, Values) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-17), "-17");
  // The smallest int has no positive counterpart, so code that negates first and then prints
  // digits would overflow here.
  EXPECT_EQ(IntToStr(std::numeric_limits<int>::min()), "-2147483648");
}

// The test casts the expected double to float for StrToSingle, so a row has to hold for both
// types.
struct FloatCase {
  const char* text;
  std::optional<double> value;
};

// Unlike integers, floats allow blanks on both sides, though not a tab. Digits may be missing
// before or after the point but not on both sides, and an exponent mark needs digits after it. Too
// small a number becomes zero, too large a one fails.
const FloatCase float_cases[] = {
    {"12", 12.0},
    {" 12 ", 12.0},
    {"1E2", 100.0},
    {"1e2", 100.0},
    {"1e+2", 100.0},
    {"-2.5E-1", -0.25},
    {"+.5", 0.5},
    {"5.", 5.0},
    {"-0", 0.0},
    {"1250", 1250.0},
    {"0.1", 0.1},
    {"1e-400", 0.0},  // too small for any float: zero
    {"1e400", std::nullopt},
    {"1,5", std::nullopt},
    {"abc", std::nullopt},
    {"", std::nullopt},
    {" ", std::nullopt},
    {".", std::nullopt},
    {"-", std::nullopt},
    {"E5", std::nullopt},
    {"1E", std::nullopt},
    {"1E+", std::nullopt},
    {"1.2.3", std::nullopt},
    {"1 2", std::nullopt},
    {"inf", std::nullopt},
    {"nan", std::nullopt},
    {"0x10", std::nullopt},
    {"\t1", std::nullopt},
};

// The separator is reset before and after a test because one of them sets a comma, which would
// otherwise leak into whatever runs next in the process.
class FloatConversion : public ::testing::Test {
 protected:
  void SetUp() override { DecimalSeparator = '.'; }
  void TearDown() override { DecimalSeparator = '.'; }
};

TEST_F(FloatConversion, Table) {
  for (const auto& c : float_cases) {
    SCOPED_TRACE(c.text);
    if (c.value) {
      // The comparison is exact, so 0.1 must arrive as the nearest double. Zero equals negative
      // zero, so the "-0" row says nothing about the sign.
      EXPECT_EQ(StrToFloat(c.text), *c.value);
      EXPECT_EQ(StrToSingle(c.text), static_cast<float>(*c.value));
    } else {
      EXPECT_THROW(StrToFloat(c.text), EConvertError);
      EXPECT_THROW(StrToSingle(c.text), EConvertError);
    }
  }
}

TEST_F(FloatConversion, MessageQuotesTheText) {
  try {
    StrToFloat("1,5");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, "'1,5' is not a valid floating point value");
  }
}

// The comma replaces the point and is not accepted beside it.
TEST_F(FloatConversion, SeparatorIsTheProcessWideOne) {
  DecimalSeparator = ',';
  EXPECT_EQ(StrToFloat("1,5"), 1.5);
  EXPECT_THROW(StrToFloat("1.5"), EConvertError);
}

// 16777217 lies midway between two floats and goes to the even one. 3.4028235e38 is slightly above
// the largest float but still nearest to it, while 3.5e38 would round to infinity and is refused.
// The last text is 1 + 2^-24 with a tail too small for a double to keep.
TEST_F(FloatConversion, SingleIsTheNearestFloatAndNeverInfinite) {
  EXPECT_EQ(StrToSingle("16777217"), 16777216.0f);  // 2^24 + 1 has no float
  EXPECT_EQ(StrToSingle("1.005"), 1.005f);
  EXPECT_EQ(StrToSingle("3.4028235e38"), std::numeric_limits<float>::max());  // rounds down to the largest
  EXPECT_THROW(StrToSingle("3.5e38"), EConvertError);
  EXPECT_THROW(StrToSingle("-1e39"), EConvertError);
  EXPECT_EQ(StrToFloat("1e39"), 1e39);  // fine for a double
  // A text just above a float half-way point: rounding through a double would land on the half and
  // then on the even neighbour.
  EXPECT_EQ(StrToSingle("1.000000059604644775390625000000001"), std::nextafter(1.0f, 2.0f));
}

TEST(UpperCase, OnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("com5"), "COM5");
  EXPECT_EQ(UpperCase("Com 1-z"), "COM 1-Z");
  EXPECT_EQ(UpperCase("каса"_a), "каса"_a);
  EXPECT_EQ(UpperCase(""), "");
}

// char_at hands out a reference, so assigning through it changes the string. Valid positions run
// from 1 to the length, which leaves none in an empty string.
TEST(CharAt, OneBasedWithRangeCheck) {
  AnsiString s = "abc";
  EXPECT_EQ(char_at(s, 1), 'a');
  char_at(s, 3) = 'z';
  EXPECT_EQ(s, "abz");
  EXPECT_THROW(char_at(s, 0), ERangeError);
  EXPECT_THROW(char_at(s, 4), ERangeError);
  EXPECT_THROW(char_at(s, -1), ERangeError);
  AnsiString empty;
  EXPECT_THROW(char_at(empty, 1), ERangeError);
}

// Null is not the same as empty text: it refuses to be cast, whereas u"" is an ordinary value. A
// character without a Windows-1251 form turns into a question mark.
TEST(Variant, NullAndText) {
  EXPECT_TRUE(VarIsNull(Variant()));
  EXPECT_FALSE(VarIsNull(Variant(u"")));
  EXPECT_EQ(Variant(u"Каса №1").to_text(), "Каса №1"_a);
  EXPECT_EQ(Variant(u"\u4E2D").to_text(), "?");
  EXPECT_THROW(Variant().to_text(), EVariantTypeCastError);
  EXPECT_THROW(Variant().to_single(), EVariantTypeCastError);
}

// Bad text raises the variant's own cast error here, not the EConvertError of StrToSingle. 1e39
// fails because it exceeds the float range.
TEST(Variant, SingleInTheCLocale) {
  test_support::use_c_locale();
  DecimalSeparator = '.';
  EXPECT_EQ(Variant(u"1.5").to_single(), 1.5f);
  EXPECT_EQ(Variant(u" 12 ").to_single(), 12.0f);
  EXPECT_THROW(Variant(u"1,5").to_single(), EVariantTypeCastError);
  EXPECT_THROW(Variant(u"abc").to_single(), EVariantTypeCastError);
  EXPECT_THROW(Variant(u"").to_single(), EVariantTypeCastError);
  EXPECT_THROW(Variant(u"1e39").to_single(), EVariantTypeCastError);
}

TEST(Variant, SingleReadsTheUserLocaleFirst) {
  if (!test_support::use_user_locale("uk_UA.UTF-8", "uk_UA", "UTF-8")) GTEST_SKIP() << "no localedef";
  DecimalSeparator = '.';
  EXPECT_EQ(Variant(u"1,5").to_single(), 1.5f);
  EXPECT_EQ(Variant(u"2.25").to_single(), 2.25f);  // then as StrToFloat
  EXPECT_THROW(Variant(u"1;5").to_single(), EVariantTypeCastError);
  EXPECT_THROW(StrToFloat("1,5"), EConvertError);  // the process setting is untouched
  test_support::use_c_locale();
  // With the C locale back, neither the locale nor DecimalSeparator accepts a comma, so the text
  // that worked above now fails.
  EXPECT_THROW(Variant(u"1,5").to_single(), EVariantTypeCastError);
}

TEST(UserLocale, NumbersDatesAndTimes) {
  test_support::use_c_locale();
  auto n = rtl::detail::user_numeric_locale();
  EXPECT_EQ(n.decimal_point, ".");
  EXPECT_EQ(n.thousands_sep, "");
  auto t = rtl::detail::user_time_locale();
  EXPECT_EQ(t.date_separator, '/');
  EXPECT_EQ(t.short_date_format, "mm/dd/yy");
  EXPECT_EQ(t.long_time_format, "hh:nn:ss");

  if (!test_support::use_user_locale("uk_UA.UTF-8", "uk_UA", "UTF-8")) GTEST_SKIP() << "no localedef";
  // The earlier result is a copy, so it must be fetched again after a locale switch.
  n = rtl::detail::user_numeric_locale();
  EXPECT_EQ(n.decimal_point, ",");
  EXPECT_EQ(n.thousands_sep, "\xA0");  // the narrow no-break space has no Windows-1251 form
  t = rtl::detail::user_time_locale();
  EXPECT_EQ(t.date_separator, '.');
  // The slash marks where date_separator goes; with '.' this format prints dates like 15.12.17.
  EXPECT_EQ(t.short_date_format, "dd/mm/yy");
  EXPECT_EQ(t.long_time_format, "hh:nn:ss");

  if (!test_support::use_user_locale("ru_RU.CP1251", "ru_RU", "CP1251")) GTEST_SKIP() << "no localedef";
  n = rtl::detail::user_numeric_locale();
  EXPECT_EQ(n.decimal_point, ",");
  EXPECT_EQ(n.thousands_sep, "\xA0");
  test_support::use_c_locale();
}

// ExtractFilePath keeps the final slash, so a name can be appended directly. ChangeFileExt looks
// for the last dot after the last slash: the dot in a.b belongs to a folder and stays.
TEST(FilePaths, ExtractAndChange) {
  EXPECT_EQ(ExtractFilePath("/opt/app/rontavel"), "/opt/app/");
  EXPECT_EQ(ExtractFilePath("/rontavel"), "/");
  EXPECT_EQ(ExtractFilePath("rontavel"), "");
  EXPECT_EQ(ChangeFileExt("/opt/app/rontavel", ".ini"), "/opt/app/rontavel.ini");
  EXPECT_EQ(ChangeFileExt("/opt/app/rontavel.exe", ".ini"), "/opt/app/rontavel.ini");
  EXPECT_EQ(ChangeFileExt("/opt/a.b/rontavel", ".ini"), "/opt/a.b/rontavel.ini");
  EXPECT_EQ(ChangeFileExt("x.tar.gz", ".ini"), "x.tar.ini");
  EXPECT_EQ(ChangeFileExt("x.txt", ""), "x");
}

// Characters that Windows-1251 has, and three kinds that it lacks.
const char* const unusual_name = "Звіт josé 中文 😀";

TEST(FilePaths, ExecutableAndExistence) {
  const std::string exe = executable_path();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  EXPECT_TRUE(FileExists(exe));
  EXPECT_EQ(exe.substr(ExtractFilePath(exe).size()), "convert_test");
  EXPECT_FALSE(FileExists(ExtractFilePath(exe)));  // a folder is no file
  EXPECT_FALSE(FileExists(ExtractFilePath(exe) + "no such file"));
}

// The test above, run by a copy of this program in a folder of an unusual name.
TEST(FilePaths, TheExecutablesPathInAnyCharacters) {
  namespace fs = std::filesystem;
  const fs::path self = executable_path();
  const fs::path folder = self.parent_path() / (std::string(unusual_name) + "-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::error_code linked;
  fs::create_hard_link(self, folder / "convert_test", linked);
  if (linked) fs::copy_file(self, folder / "convert_test");
  const std::string command =
      "'" + (folder / "convert_test").string() + "' --gtest_filter=FilePaths.ExecutableAndExistence >/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  fs::remove_all(folder);
}

TEST(FilePaths, NamesAreTheFileSystemsOwnBytes) {
  const auto dir = std::filesystem::temp_directory_path() / ("rontavel-paths-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / unusual_name) << "x";
  EXPECT_TRUE(FileExists(dir.string() + "/" + unusual_name));
  EXPECT_FALSE(FileExists(dir.string() + "/" + rtl::utf8_to_cp1251(unusual_name)));
  // Shown, the characters that the system's text lacks become "?".
  EXPECT_EQ(rtl::shown_path("/home/Звіт josé 中文 😀/"), "/home/Звіт jos? ?? ?/"_a);
  EXPECT_EQ(rtl::shown_path("/home/\xFF/"), "/home/?/");  // no UTF-8
  std::filesystem::remove_all(dir);
}

}  // namespace
