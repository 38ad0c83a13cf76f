// FloatToStrF: the value is rounded once, half away from zero, on its exact decimal expansion, so that
// 0.125 gives 0.13 while the float nearest 1.005 (just below it) gives 1.00.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/rtl/sysutils.h"

namespace {

// |value| = 0.digits x 10^exponent; no leading or trailing zeros in digits; zero has no digits.
struct Decimal {
  bool negative = false;
  std::string digits;
  int exponent = 0;
  bool zero() const { return digits.empty(); }
};

// Enough leading digits for every rounding FloatToStrF makes (at most 18 kept, one deciding).
constexpr std::size_t kept_digits = 40;

// The leading digits of |value| exactly, cut (not rounded) after kept_digits: rounding half away from
// zero looks only at the first digit dropped.
Decimal exact_decimal(double value) {
  Decimal d;
  d.negative = std::signbit(value);
  if (value == 0) return d;
  int binary_exponent;
  const double fraction = std::frexp(std::fabs(value), &binary_exponent);
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  const int fraction_bits = 53 - binary_exponent;  // |value| = mantissa / 2^fraction_bits
  if (fraction_bits >= -11 && fraction_bits <= 120) {
    // In 128-bit integers: the integer part, then one fraction digit per multiplication by ten.
    using u128 = unsigned __int128;
    const std::uint64_t integer = fraction_bits >= 64 ? 0
                                  : fraction_bits > 0 ? mantissa >> fraction_bits
                                                      : mantissa << -fraction_bits;
    const u128 mask = fraction_bits > 0 ? (u128(1) << fraction_bits) - 1 : 0;
    u128 rest = fraction_bits > 0 ? u128(mantissa) & mask : 0;
    if (integer != 0) d.digits = std::to_string(integer);
    d.exponent = static_cast<int>(d.digits.size());
    while (rest != 0 && d.digits.size() < kept_digits) {
      rest *= 10;
      const auto digit = static_cast<char>('0' + static_cast<int>(rest >> fraction_bits));
      rest &= mask;
      if (d.digits.empty() && digit == '0')
        --d.exponent;
      else
        d.digits += digit;
    }
  } else {
    // Far from the amounts: the C library prints the whole expansion (at most 767 significant digits)
    // exactly. The process locale may have changed its point, so only digits are taken.
    char text[800];
    std::snprintf(text, sizeof text, "%.767e", std::fabs(value));
    const char* p = text;
    for (; *p && *p != 'e'; ++p)
      if (*p >= '0' && *p <= '9') d.digits += *p;
    d.exponent = std::atoi(p + 1) + 1;
  }
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
  return d;
}

// Keeps `keep` significant digits (none or fewer when keep <= 0), rounding half away from zero.
void round_to(Decimal& d, int keep) {
  if (d.zero() || keep >= static_cast<int>(d.digits.size())) return;
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    for (; i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9'; --i) d.digits[static_cast<std::size_t>(i)] = '0';
    if (i >= 0) {
      ++d.digits[static_cast<std::size_t>(i)];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exponent;
    }
  }
  d.digits.erase(d.digits.find_last_not_of('0') + 1);
}

char digit_at(const Decimal& d, int index) {
  return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[static_cast<std::size_t>(index)] : '0';
}

std::string exponent_text(int exponent, int min_digits, bool plus_sign) {
  std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
  if (static_cast<int>(digits.size()) < min_digits)
    digits.insert(0, static_cast<std::size_t>(min_digits) - digits.size(), '0');
  return std::string("E") + (exponent < 0 ? "-" : plus_sign ? "+" : "") + digits;
}

// d.ddd with the digits that are there (at least `min_mantissa`), then the exponent.
std::string scientific(const Decimal& d, int min_mantissa, int exponent_digits, bool plus_sign) {
  const int count = std::max(static_cast<int>(d.digits.size()), std::max(min_mantissa, 1));
  std::string out(1, digit_at(d, 0));
  if (count > 1) {
    out += DecimalSeparator;
    for (int i = 1; i < count; ++i) out += digit_at(d, i);
  }
  return out + exponent_text(d.zero() ? 0 : d.exponent - 1, exponent_digits, plus_sign);
}

std::string grouped(const std::string& integer) {
  if (ThousandSeparator.empty()) return integer;
  std::string out;
  for (std::size_t i = 0; i < integer.size(); ++i) {
    if (i > 0 && (integer.size() - i) % 3 == 0) out += ThousandSeparator;
    out += integer[i];
  }
  return out;
}

// The integer part and `decimals` fraction digits of a rounded value.
std::string fixed(const Decimal& d, int decimals, bool group) {
  std::string integer;
  for (int i = 0; i < d.exponent; ++i) integer += digit_at(d, i);
  if (integer.empty()) integer = "0";
  std::string out = group ? grouped(integer) : integer;
  if (decimals > 0) {
    out += DecimalSeparator;
    for (int i = 0; i < decimals; ++i) out += digit_at(d, d.exponent + i);
  }
  return out;
}

std::string general(const Decimal& d, int precision, int exponent_digits) {
  if (d.zero()) return "0";
  if (d.exponent > precision || d.exponent < -4) return scientific(d, 1, exponent_digits, false);
  const int decimals = std::max(static_cast<int>(d.digits.size()) - d.exponent, 0);
  return fixed(d, decimals, false);
}

}  // namespace

AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  precision = std::clamp(precision, 1, 18);
  Decimal d = exact_decimal(value);
  std::string body;
  switch (format) {
    case ffGeneral:
      round_to(d, precision);
      body = general(d, precision, std::clamp(digits, 0, 4));
      break;
    case ffExponent:
      round_to(d, precision);
      body = scientific(d, precision, std::clamp(digits, 0, 4), true);
      break;
    case ffFixed:
    case ffNumber: {
      const int decimals = std::clamp(digits, 0, 18);
      round_to(d, std::min(precision, d.exponent + decimals));
      // More digits before the point than the precision holds: the general form's exponent notation.
      if (!d.zero() && d.exponent > precision)
        body = scientific(d, 1, 0, false);
      else
        body = fixed(d, decimals, format == ffNumber);
      break;
    }
    case ffCurrency:
      throw EConvertError("The currency format is not supported");
  }
  return (d.negative && !d.zero() ? "-" : "") + body;
}
