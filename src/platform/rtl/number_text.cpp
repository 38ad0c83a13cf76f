/*
 * Reads number texts and the user's number, date and time conventions. A number is first rewritten
 * in C syntax and then converted under a private C locale, so the process locale cannot change the
 * result. User conventions come from temporary locale objects and are brought to Windows-1251. The
 * numeric ones are cached until the environment changes, while the time ones are read afresh at
 * each call.
 */
#include "platform/rtl/number_text.h"

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>

#include "platform/rtl/text.h"

namespace rtl::detail {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

locale_t c_locale() {
  // Made on the first call and kept for the life of the process, so callers must not free it.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// Removes the locale whose reading ended, also when the reading throws.
struct LocaleHolder {
  locale_t locale;
  // The empty name takes the locale from the environment. The handle is null when that locale
  // cannot be opened, so users of the holder test it first.
  explicit LocaleHolder(int mask) : locale(newlocale(mask, "", static_cast<locale_t>(0))) {}
  ~LocaleHolder() {
    if (locale != static_cast<locale_t>(0)) freelocale(locale);
  }
  // A copy would free the same handle twice.
  LocaleHolder(const LocaleHolder&) = delete;
  LocaleHolder& operator=(const LocaleHolder&) = delete;
};

bool is_utf8(const char* codeset) {
  // A null pointer must not reach the string_view constructor, which would measure its length.
  const std::string_view c = codeset ? codeset : "";
  return c == "UTF-8" || c == "utf8";
}

// A text of the locale in Windows-1251. Spaces that the code page lacks (the narrow no-break space of
// many locales' digit groups) become its no-break space; other legacy code sets than Windows-1251
// keep only ASCII texts.
std::optional<std::string> locale_text(const char* text, const char* codeset) {
  const std::string_view t = text ? text : "";
  if (is_utf8(codeset)) {
    static constexpr std::string_view wide_spaces[] = {"\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
                                                       "\u2005", "\u2006", "\u2007", "\u2008", "\u2009",
                                                       "\u200A", "\u202F", "\u205F", "\u3000"};
    std::string out;
    for (std::size_t i = 0; i < t.size();) {
      bool space = false;
      for (std::string_view s : wide_spaces)
        if (t.substr(i, s.size()) == s) {
          out += '\xA0';
          i += s.size();
          space = true;
          break;
        }
      if (space) continue;
      // Takes the lead byte with all its continuation bytes (10xxxxxx), so the converter gets
      // whole characters.
      std::size_t j = i + 1;
      while (j < t.size() && (static_cast<unsigned char>(t[j]) & 0xC0) == 0x80) ++j;
      out += utf8_to_cp1251(t.substr(i, j - i));
      i = j;
    }
    return out;
  }
  if (std::string_view(codeset ? codeset : "") == "CP1251") return std::string(t);
  for (char c : t)
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  return std::string(t);
}

// strftime letters to the run-time library's; the first separator of a date format becomes "/".
std::string library_format(std::string_view f, char* date_separator) {
  // "%d.%m.%Y" gives "dd/mm/yyyy" and the separator ".". The caller passes a separator of zero,
  // meaning none found yet, or a null pointer for a time format, whose punctuation then stays as
  // it is.
  std::string out;
  bool ampm = false;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '%' && i + 1 < f.size()) {
      switch (f[++i]) {
        case 'd':
          out += "dd";
          break;
        case 'e':
          out += 'd';
          break;
        case 'm':
          out += "mm";
          break;
        case 'y':
          out += "yy";
          break;
        case 'Y':
          out += "yyyy";
          break;
        case 'D':
          out += "mm/dd/yy";
          if (date_separator && !*date_separator) *date_separator = '/';
          break;
        case 'F':
          out += "yyyy/mm/dd";
          if (date_separator && !*date_separator) *date_separator = '-';
          break;
        case 'H':
          out += "hh";
          break;
        case 'k':
          out += 'h';
          break;
        case 'I':
          out += "hh";
          break;
        case 'l':
          out += 'h';
          break;
        case 'M':
          // Minutes are written "nn", since "mm" means the month unless it follows an hour.
          out += "nn";
          break;
        case 'S':
          out += "ss";
          break;
        case 'T':
          out += "hh:nn:ss";
          break;
        case 'R':
          out += "hh:nn";
          break;
        case 'r':
          out += "hh:nn:ss ampm";
          ampm = true;
          break;
        case 'p':
        case 'P':
          // The flag keeps the mark from appearing twice when "%r" has already written it.
          if (!ampm) out += "ampm";
          ampm = true;
          break;
        case '%':
          out += '%';
          break;
        default:
          break;  // weekday and month names have no place in these formats
      }
      continue;
    }
    const char c = f[i];
    // Once a separator is chosen, only that character becomes "/": "%d. %m. %Y" gives "dd/ mm/
    // yyyy", with its spaces kept.
    if (date_separator && (c == '.' || c == '/' || c == '-' || c == ' ') &&
        (!*date_separator || c == *date_separator)) {
      *date_separator = c;
      out += '/';
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      // Quoted so that the formatter copies the letter instead of expanding it: "%Hh%M" becomes
      // hh"h"nn.
      out += '"';
      out += c;
      out += '"';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Checks the whole text and rewrites it for the C conversion functions: " -1,5E3 " with separator
// "," gives "-1.5e3". Only spaces may surround the number. Forms such as "inf" or hexadecimal,
// which those functions would accept, give nothing.
std::optional<std::string> c_number_text(std::string_view text, std::string_view separator) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto skip_blanks = [&] {
    while (i < n && text[i] == ' ') ++i;
  };
  std::string out;
  skip_blanks();
  if (i < n && (text[i] == '+' || text[i] == '-')) out += text[i++];
  std::size_t digits = 0;
  for (; i < n && is_digit(text[i]); ++i, ++digits) out += text[i];
  // The separator may be longer than one byte; an empty one means that no fraction is accepted.
  if (!separator.empty() && text.substr(i, separator.size()) == separator) {
    i += separator.size();
    out += '.';
    for (; i < n && is_digit(text[i]); ++i, ++digits) out += text[i];
  }
  // Digits on either side of the separator are enough, so ",5" and "5," pass while "-" and "," do
  // not.
  if (digits == 0) return std::nullopt;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    out += 'e';
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) out += text[i++];
    std::size_t exponent_digits = 0;
    for (; i < n && is_digit(text[i]); ++i, ++exponent_digits) out += text[i];
    // "1e" is refused here; the C function would stop before the "e" and return 1.
    if (exponent_digits == 0) return std::nullopt;
  }
  skip_blanks();
  // Anything left over refuses the text, as in "1 2" or a number with digit groups.
  if (i != n) return std::nullopt;
  return out;
}

std::optional<double> read_double(std::string_view text, std::string_view separator) {
  const auto c = c_number_text(text, separator);
  if (!c) return std::nullopt;
  // No end pointer is needed, because the text is already known to be one complete number.
  const double v = strtod_l(c->c_str(), nullptr, c_locale());
  // Too large a value, such as 1e400, counts as unreadable; one too small is still returned.
  if (std::isinf(v)) return std::nullopt;
  return v;
}

std::optional<float> read_single(std::string_view text, std::string_view separator) {
  const auto c = c_number_text(text, separator);
  if (!c) return std::nullopt;
  // Straight to the nearest float: through a double first could round twice.
  const float v = strtof_l(c->c_str(), nullptr, c_locale());
  // The limit here is that of float, so 1e39 is refused though a double holds it.
  if (std::isinf(v)) return std::nullopt;
  return v;
}

namespace {

NumericLocale read_user_numeric_locale() {
  // These defaults stand when the user's locale cannot be opened.
  NumericLocale result{".", ""};
  LocaleHolder user(LC_NUMERIC_MASK);
  if (user.locale == static_cast<locale_t>(0)) return result;
  const char* codeset = nl_langinfo_l(_NL_NUMERIC_CODESET, user.locale);
  if (auto d = locale_text(nl_langinfo_l(RADIXCHAR, user.locale), codeset); d && !d->empty() && *d != "?")
    result.decimal_point = *d;
  // Unlike the decimal point, the group separator may be empty, so an empty text is accepted. Both
  // are copied out before the holder frees the locale that owns them.
  if (auto t = locale_text(nl_langinfo_l(THOUSEP, user.locale), codeset)) result.thousands_sep = *t;
  return result;
}

// What newlocale(…, "", …) reads to find the user's numeric locale; an unset variable differs from an
// empty one.
std::string numeric_locale_key() {
  std::string key;
  for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG", "LOCPATH"}) {
    // A set variable adds "=" and its value, and each name ends with a zero byte, so unset and
    // empty differ and neighbouring values cannot run together.
    if (const char* value = std::getenv(name)) {
      key += '=';
      key += value;
    }
    key += '\0';
  }
  return key;
}

}  // namespace

// The reference is to the shared cache, whose contents a later call replaces if the environment
// has changed.
const NumericLocale& user_numeric_locale() {
  static std::string key;
  static NumericLocale locale;
  static bool read = false;
  std::string now = numeric_locale_key();
  if (!read || now != key) {
    locale = read_user_numeric_locale();
    // Stored after the reading, so if that throws, the next call tries again.
    key = std::move(now);
    read = true;
  }
  return locale;
}

TimeLocale user_time_locale() {
  LocaleHolder user(LC_TIME_MASK);
  // The fallback handle is the shared one, which the holder does not own and so does not free.
  const locale_t loc = user.locale != static_cast<locale_t>(0) ? user.locale : c_locale();
  const char* codeset = nl_langinfo_l(_NL_TIME_CODESET, loc);
  // The default serves when the locale's text cannot be brought to Windows-1251.
  const auto date = locale_text(nl_langinfo_l(D_FMT, loc), codeset).value_or("%m/%d/%y");
  const auto time = locale_text(nl_langinfo_l(T_FMT, loc), codeset).value_or("%H:%M:%S");
  TimeLocale result{'\0', "", ""};
  result.short_date_format = library_format(date, &result.date_separator);
  // A date format without any separator still needs one for the library.
  if (!result.date_separator) result.date_separator = '/';
  result.long_time_format = library_format(time, nullptr);
  return result;
}

}  // namespace rtl::detail
