/*
 * Converts between text and numbers, holds the process-wide format settings, handles file paths
 * and tells the local time. Both integer readers share one parser that reports failure as an empty
 * optional, which StrToInt turns into an exception and StrToIntDef into the default. The settings
 * take their first values from the user's locale during static initialization, and the float
 * readers look at DecimalSeparator on each call. Time comes from an installed clock or, without
 * one, from the system clock shifted to local wall time.
 */
#include "platform/rtl/sysutils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <string_view>
#include <utility>

#include "platform/rtl/number_text.h"

namespace {

AnsiString quoted_message(const AnsiString& text, const char* tail) {
  return "'" + text + "' " + tail;
}

// Blanks are skipped at the front only, so "12 " fails on its last character. A sign comes before
// "$": "-$1" is -1.
std::optional<int> read_int(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const bool hex = i < s.size() && s[i] == '$';
  if (hex) ++i;
  // Rejects an empty text as well as a lone sign or "$", which would otherwise read as 0.
  if (i == s.size()) return std::nullopt;
  // Decimal texts must name a value in the signed range; "$" texts are 32-bit patterns ($FFFFFFFF is -1).
  const std::uint64_t limit = hex ? 0xFFFFFFFFu : (negative ? 2147483648u : 2147483647u);
  std::uint64_t value = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    value = value * (hex ? 16 : 10) + digit;
    // Checked after each digit, so value stays within 32 bits before the next step and the 64-bit
    // product cannot wrap, however long the text.
    if (value > limit) return std::nullopt;
  }
  const auto bits = static_cast<std::uint32_t>(value);
  // Negating as unsigned avoids signed overflow: for "-2147483648" bits is 0x80000000, its
  // negation is the same pattern, and the cast gives the lowest int.
  return static_cast<int>(negative ? 0u - bits : bits);
}

}  // namespace

int StrToInt(const AnsiString& text) {
  if (const auto v = read_int(text)) return *v;
  throw EConvertError(quoted_message(text, "is not a valid integer value"));
}

int StrToIntDef(const AnsiString& text, int default_value) {
  return read_int(text).value_or(default_value);
}

AnsiString IntToStr(int value) {
  return std::to_string(value);
}

double StrToFloat(const AnsiString& text) {
  // The length 1 is passed because DecimalSeparator is a single char with no terminating zero.
  if (const auto v = rtl::detail::read_double(text, std::string_view(&DecimalSeparator, 1))) return *v;
  throw EConvertError(quoted_message(text, "is not a valid floating point value"));
}

float StrToSingle(const AnsiString& text) {
  if (const auto v = rtl::detail::read_single(text, std::string_view(&DecimalSeparator, 1))) return *v;
  throw EConvertError(quoted_message(text, "is not a valid floating point value"));
}

AnsiString UpperCase(const AnsiString& text) {
  AnsiString out = text;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Settings: the user's locale until the program sets its own.
namespace {
const rtl::detail::NumericLocale& numeric_defaults() {
  // A copy, since the returned reference is valid just until the next call. The local static is
  // built on first use, before the settings below read it.
  static const rtl::detail::NumericLocale n = rtl::detail::user_numeric_locale();
  return n;
}
const rtl::detail::TimeLocale& time_defaults() {
  static const rtl::detail::TimeLocale t = rtl::detail::user_time_locale();
  return t;
}
}  // namespace

// A multi-character decimal point has no place in a one-character setting: "." stands in for it.
char DecimalSeparator = numeric_defaults().decimal_point.size() == 1 ? numeric_defaults().decimal_point[0] : '.';
AnsiString ThousandSeparator = numeric_defaults().thousands_sep;
char DateSeparator = time_defaults().date_separator;
AnsiString ShortDateFormat = time_defaults().short_date_format;
AnsiString LongTimeFormat = time_defaults().long_time_format;

char& char_at(AnsiString& text, int index) {
  if (index < 1 || static_cast<std::size_t>(index) > text.size())
    throw ERangeError("String index out of range (" + std::to_string(index) + ")");
  return text[static_cast<std::size_t>(index) - 1];
}

// "/" and "." are single bytes in UTF-8 and in every encoding a path may be in,
// so the byte-wise search finds them.
std::string ExtractFilePath(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ChangeFileExt(const std::string& path, const std::string& extension) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  // A dot before the last slash belongs to a folder: "/a.d/file" has its dot at 2 and slash at 4,
  // so the extension is appended.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + extension;
  return path.substr(0, dot) + extension;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string executable_path() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    // readlink cuts a long path silently and adds no terminator, so a completely filled buffer may
    // hold a cut path and is doubled for another try.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

namespace rtl {

AnsiString shown_path(std::string_view path) {
  return utf8_to_cp1251(path);
}

namespace {
std::chrono::system_clock::time_point local_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  if (!localtime_r(&t, &local)) return now;
  // With an offset of 7200 seconds, 10:00 UTC becomes a time point that reads 12:00 as UTC.
  return now + std::chrono::seconds(local.tm_gmtoff);
}

Clock& current_clock() {
  // Built on first use, so a static initializer elsewhere can already ask for the time.
  static Clock clock;
  return clock;
}
}  // namespace

Clock set_clock(Clock clock) {
  return std::exchange(current_clock(), std::move(clock));
}

std::chrono::system_clock::time_point now() {
  if (const Clock& c = current_clock()) return c();
  return local_now();
}

}  // namespace rtl
