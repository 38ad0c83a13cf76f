/*
 * Renders a time point by one left-to-right scan of a format: quoted text is copied, runs of
 * format letters become numbers, and other characters pass through. The date and time shortcuts
 * feed it the global formats. No time zone shift is applied to the time point.
 */
#include <cctype>
#include <chrono>

#include "platform/rtl/sysutils.h"

namespace {

AnsiString padded(long value, int width) {
  AnsiString digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return digits;
}

// The word must be in lower case, since only the text is lowered. The position must not exceed the
// text's size, or the unsigned subtraction wraps.
bool starts_with_ci(const AnsiString& text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(text[at + k])) != word[k]) return false;
  return true;
}

}  // namespace

AnsiString FormatDateTime(const AnsiString& format, std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // Rounding down, not toward zero, keeps the time of day non-negative before 1970 too.
  const auto day = floor<days>(when);
  const year_month_day date{day};
  const hh_mm_ss clock{floor<seconds>(when - day)};
  // Found before the scan, because the hour usually stands ahead of the mark that makes it
  // twelve-hour.
  const bool twelve_hour = [&] {
    for (std::size_t i = 0; i < format.size(); ++i)
      if (starts_with_ci(format, i, "ampm")) return true;
    return false;
  }();
  long hour = clock.hours().count();
  // Hour 0 becomes 12, 12 stays 12 and 13 becomes 1.
  if (twelve_hour) hour = hour % 12 == 0 ? 12 : hour % 12;

  AnsiString out;
  bool after_hour = false;  // "m" right after an hour is the minute
  for (std::size_t i = 0; i < format.size();) {
    const char c = format[i];
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == '"' || c == '\'') {
      const auto close = format.find(c, i + 1);
      // A quote that is never closed runs to the end of the format.
      const auto end = close == AnsiString::npos ? format.size() : close;
      out += format.substr(i + 1, end - i - 1);
      i = end == format.size() ? end : end + 1;
      continue;
    }
    // Tested ahead of the letters, or the "m" of the mark would be read as a month.
    if (starts_with_ci(format, i, "ampm")) {
      // Asks the clock again, as the hour variable is already reduced to 1..12.
      out += clock.hours().count() < 12 ? "AM" : "PM";
      i += 4;
      continue;
    }
    if (c == '/') {
      out += DateSeparator;
      ++i;
      continue;
    }
    std::size_t run = 1;
    if (lower == 'd' || lower == 'm' || lower == 'y' || lower == 'h' || lower == 'n' || lower == 's')
      while (i + run < format.size() && std::tolower(static_cast<unsigned char>(format[i + run])) == lower) ++run;
    const int width = run >= 2 ? 2 : 1;
    switch (lower) {
      case 'd':
        out += padded(static_cast<unsigned>(date.day()), width);
        after_hour = false;
        break;
      case 'm':
        // In "hh:mm" this is the minute, as the colon leaves the flag set; in "hh:nn dd/mm" the
        // letters between have cleared it, so it is the month.
        out += after_hour ? padded(clock.minutes().count(), width) : padded(static_cast<unsigned>(date.month()), width);
        after_hour = false;
        break;
      case 'y':
        out += run >= 3 ? padded(static_cast<int>(date.year()), 4)
                        : padded(((static_cast<int>(date.year()) % 100) + 100) % 100, 2);
        after_hour = false;
        break;
      case 'h':
        out += padded(hour, width);
        after_hour = true;
        break;
      case 'n':
        out += padded(clock.minutes().count(), width);
        after_hour = false;
        break;
      case 's':
        out += padded(clock.seconds().count(), width);
        after_hour = false;
        break;
      default:
        out += c;
        break;
    }
    i += run;
  }
  return out;
}

AnsiString DateToStr(std::chrono::system_clock::time_point when) {
  return FormatDateTime(ShortDateFormat, when);
}
AnsiString TimeToStr(std::chrono::system_clock::time_point when) {
  return FormatDateTime(LongTimeFormat, when);
}
