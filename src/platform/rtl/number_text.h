// Reading of decimal number texts, shared by the conversions and the Variant.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rtl::detail {

// The run-time library's number form: blanks, an optional sign, digits with an optional fraction after
// the separator, an optional exponent (E or e, an optional sign, digits), blanks; at least one digit
// before the exponent. Gives the same number in the C form that strtod reads, or nothing.
std::optional<std::string> c_number_text(std::string_view text, std::string_view separator);

// The number of a text in that form, or nothing when the form is wrong or the value lies beyond the
// range of the type (never an infinity). Values too small for the type become 0 or a subnormal.
std::optional<double> read_double(std::string_view text, std::string_view separator);
std::optional<float> read_single(std::string_view text, std::string_view separator);

// The number settings of the user's locale (LC_NUMERIC of the environment), in Windows-1251; the
// process locale stays as it is. They are read again only when the variables that name the locale
// (LC_ALL, LC_NUMERIC, LANG, LOCPATH) have changed since the last call, which the reference stays
// valid until.
struct NumericLocale {
  std::string decimal_point;  // never empty: "." when the locale gives none
  std::string thousands_sep;  // empty: no grouping
};
const NumericLocale& user_numeric_locale();

// Date and time formats of the user's locale (LC_TIME), in the run-time library's letters.
struct TimeLocale {
  char date_separator;
  std::string short_date_format;
  std::string long_time_format;
};
TimeLocale user_time_locale();

}  // namespace rtl::detail
