#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "platform/rtl/sysutils.h"

namespace {

// Settings as the journal window sets them, restored after every test.
class Format : public ::testing::Test {
 protected:
  void SetUp() override {
    DecimalSeparator = '.';
    ThousandSeparator.assign(1, ',');  // assigning a literal trips a false -Wrestrict in GCC 12
  }
  void TearDown() override {
    DecimalSeparator = saved_decimal;
    ThousandSeparator = saved_thousands;
    DateSeparator = saved_date;
    ShortDateFormat = saved_short_date;
    LongTimeFormat = saved_long_time;
    rtl::set_clock(nullptr);
  }

 private:
  char saved_decimal = DecimalSeparator;
  AnsiString saved_thousands = ThousandSeparator;
  char saved_date = DateSeparator;
  AnsiString saved_short_date = ShortDateFormat;
  AnsiString saved_long_time = LongTimeFormat;
};

// The renderer's amounts: a stored float scaled in double precision, then taken to a float.
double amount(float stored) {
  return static_cast<float>(stored * 0.01);
}
double quantity(float stored) {
  return static_cast<float>(stored * 0.001);
}

struct Case {
  double value;
  TFloatFormat format;
  int precision, digits;
  const char* text;
};

const Case cases[] = {
    // Amounts, rates and quantities of the layouts.
    {amount(1250), ffFixed, 9, 2, "12.50"},
    {amount(-300), ffFixed, 9, 2, "-3.00"},
    {amount(1), ffFixed, 9, 2, "0.01"},
    {20, ffFixed, 9, 2, "20.00"},
    {quantity(1500), ffFixed, 9, 3, "1.500"},
    {quantity(2000), ffFixed, 9, 0, "2"},
    {quantity(1500), ffFixed, 8, 0, "2"},  // half away from zero
    {quantity(1000), ffFixed, 8, 0, "1"},
    {0, ffFixed, 9, 2, "0.00"},
    {-0.0, ffFixed, 9, 2, "0.00"},
    // Halves at the last kept digit, on the exact value.
    {0.125, ffFixed, 9, 2, "0.13"},
    {-0.125, ffFixed, 9, 2, "-0.13"},
    {1.005f, ffFixed, 9, 2, "1.00"},  // the float lies below the half
    {1.005, ffFixed, 9, 2, "1.00"},   // so does the double
    {2.5, ffFixed, 9, 0, "3"},
    {0.5, ffFixed, 9, 0, "1"},
    {9.995, ffFixed, 9, 2, "9.99"},  // 9.99499999...
    {9.9951, ffFixed, 9, 2, "10.00"},
    // Negative values that round to zero have no sign.
    {-0.004, ffFixed, 9, 2, "0.00"},
    {-0.001, ffFixed, 9, 2, "0.00"},
    {-0.4, ffFixed, 8, 0, "0"},
    {-0.0051, ffFixed, 9, 2, "-0.01"},
    // The precision bounds the significant digits.
    {amount(12345678), ffFixed, 7, 2, "123456.80"},
    {amount(12345678), ffFixed, 8, 2, "123456.78"},
    {amount(123456789), ffFixed, 8, 2, "1234567.90"},
    {123456789, ffFixed, 9, 2, "123456789.00"},
    {999999999.4, ffFixed, 9, 2, "999999999.00"},
    {12345678.9, ffFixed, 9, 2, "12345678.90"},
    // More digits before the point than the precision: exponent form.
    {1234567890, ffFixed, 9, 2, "1.23456789E9"},
    {-1234567890, ffFixed, 9, 2, "-1.23456789E9"},
    {999999999.5, ffFixed, 9, 2, "1E9"},  // rounds up to ten digits
    {12345678, ffFixed, 7, 2, "1.234568E7"},
    {1e20, ffFixed, 9, 0, "1E20"},
    {123456789012.0, ffNumber, 9, 0, "1.23456789E11"},
    // Grouping.
    {1234, ffNumber, 8, 0, "1,234"},
    {123, ffNumber, 8, 0, "123"},
    {123456, ffNumber, 8, 0, "123,456"},
    {-1234567.5, ffNumber, 9, 2, "-1,234,567.50"},
    {0.5, ffNumber, 9, 2, "0.50"},
    // The general and exponent forms.
    {1.5, ffGeneral, 15, 0, "1.5"},
    {100, ffGeneral, 15, 0, "100"},
    {0, ffGeneral, 15, 0, "0"},
    {-0.25, ffGeneral, 15, 0, "-0.25"},
    {0.1, ffGeneral, 15, 0, "0.1"},
    {0.1, ffGeneral, 18, 0, "0.100000000000000006"},
    {0.00001, ffGeneral, 15, 0, "0.00001"},
    {0.000001, ffGeneral, 15, 0, "1E-6"},
    {0.000001, ffGeneral, 15, 2, "1E-06"},
    {1e20, ffGeneral, 15, 0, "1E20"},
    {123456789012.0, ffGeneral, 9, 0, "1.23456789E11"},
    {1234.5, ffExponent, 7, 2, "1.234500E+03"},
    {-0.00012, ffExponent, 3, 0, "-1.20E-4"},
    // Far from the amounts.
    {1.5e-19, ffGeneral, 15, 0, "1.5E-19"},
    {1.5e-21, ffGeneral, 15, 0, "1.5E-21"},
    {9223372036854775808.0, ffGeneral, 18, 0, "9.22337203685477581E18"},
    {18446744073709551616.0, ffGeneral, 18, 0, "1.84467440737095516E19"},
    {std::numeric_limits<double>::denorm_min(), ffGeneral, 3, 0, "4.94E-324"},
    {std::numeric_limits<double>::max(), ffFixed, 9, 2, "1.79769313E308"},
    {std::nan(""), ffFixed, 9, 2, "NAN"},
    {-std::numeric_limits<double>::infinity(), ffFixed, 9, 2, "-INF"},
};

TEST_F(Format, Table) {
  for (const auto& c : cases)
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.text)
        << c.value << " format " << c.format << " precision " << c.precision << " digits " << c.digits;
}

TEST_F(Format, EveryStoredAmountShowsItsHundredths) {
  // Whole hundredths stored as floats, scaled and taken to a float as the receipts do, read back
  // exactly up to 65536.00 (beyond it the float itself is no longer within half a hundredth).
  for (int n = -6553600; n <= 6553600; n += 37) {
    const int whole = std::abs(n) / 100, cents = std::abs(n) % 100;
    const std::string expected =
        std::string(n < 0 ? "-" : "") + std::to_string(whole) + "." + (cents < 10 ? "0" : "") + std::to_string(cents);
    ASSERT_EQ(FloatToStrF(amount(static_cast<float>(n)), ffFixed, 9, 2), expected) << n;
  }
}

TEST_F(Format, SeparatorsAreTheProcessWideOnes) {
  DecimalSeparator = ',';
  ThousandSeparator = "\xA0";
  EXPECT_EQ(FloatToStrF(1234567.5, ffNumber, 9, 2),
            "1\xA0"
            "234\xA0"
            "567,50");
  EXPECT_EQ(FloatToStrF(12.5, ffFixed, 9, 2), "12,50");
  EXPECT_EQ(FloatToStrF(1234567890, ffFixed, 9, 2), "1,23456789E9");
  ThousandSeparator = "";  // the C locale has none
  EXPECT_EQ(FloatToStrF(1234, ffNumber, 8, 0), "1234");
}

TEST_F(Format, CurrencyIsRefused) {
  EXPECT_THROW(FloatToStrF(1, ffCurrency, 9, 2), EConvertError);
}

using namespace std::chrono;

sys_seconds at(year_month_day date, int h, int m, int s) {
  return sys_days{date} + hours{h} + minutes{m} + seconds{s};
}

TEST_F(Format, DateAndTimeTexts) {
  const auto morning = at(2017y / 12 / 15, 9, 5, 31);
  const auto evening = at(2000y / 1 / 2, 21, 7, 3);
  DateSeparator = '.';
  const struct {
    const char* format;
    sys_seconds when;
    const char* text;
  } texts[] = {
      {"dd/mm/yy", morning, "15.12.17"},
      {"d/m/yyyy", evening, "2.1.2000"},
      {"dd/mm/yy", evening, "02.01.00"},
      {"h:mm:ss", morning, "9:05:31"},
      {"hh:nn:ss", morning, "09:05:31"},
      {"hh:nn:ss ampm", evening, "09:07:03 PM"},
      {"h:nn AMPM", at(2017y / 1 / 1, 0, 0, 0), "12:00 AM"},
      {"yyyy-mm-dd", morning, "2017-12-15"},
      {"\"dd\" d 'h' h", morning, "dd 15 h 9"},
      {"m", morning, "12"},
      {"", morning, ""},
  };
  for (const auto& t : texts) EXPECT_EQ(FormatDateTime(t.format, t.when), t.text) << t.format;
}

TEST_F(Format, TheJournalWindowsDefaultsThroughTheClock) {
  DateSeparator = '.';
  ShortDateFormat = "dd/mm/yy";
  LongTimeFormat = "h:mm:ss";
  rtl::set_clock([] { return system_clock::time_point(at(2017y / 12 / 15, 9, 5, 31)); });
  EXPECT_EQ(DateToStr(rtl::now()), "15.12.17");
  EXPECT_EQ(TimeToStr(rtl::now()), "9:05:31");

  const auto replaced = rtl::set_clock(nullptr);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced(), system_clock::time_point(at(2017y / 12 / 15, 9, 5, 31)));
  // The system clock again: local time lies within a day of UTC.
  EXPECT_LT(abs(duration_cast<hours>(rtl::now() - system_clock::now()).count()), 27);
}

}  // namespace
