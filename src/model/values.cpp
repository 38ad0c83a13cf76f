/*
 * Cuts typed date and time texts at fixed positions into integers, writes them back as ";"-ended
 * request fields or dotted text, and keeps the counted map.
 */
#include "model/values.h"

#include "platform/rtl/sysutils.h"

namespace {
// Characters [pos, pos + 2) of the text, fewer where it ends early.
AnsiString piece(const AnsiString& text, std::size_t pos) {
  return pos < text.size() ? text.substr(pos, 2) : "";
}
}  // namespace

void date_e::parse(const AnsiString& text) {
  const int d = StrToInt(piece(text, 0));
  const int m = StrToInt(piece(text, 3));
  const int y = StrToInt(piece(text, 6));
  // The cells are set only once all three pieces have converted, so a bad year cannot leave a new
  // day beside an old month.
  year.set(y);
  month.set(m);
  day.set(d);
}

AnsiString date_e::two_digits(int n) {
  return n < 10 ? "0" + IntToStr(n) : IntToStr(n);
}

AnsiString date_e::param_text() const {
  return two_digits(day.get()) + ";" + two_digits(month.get()) + ";" + two_digits(year.get()) + ";";
}

AnsiString date_e::text() const {
  return two_digits(day.get()) + "." + two_digits(month.get()) + "." + two_digits(year.get());
}

// Uses only the month and year: 15.03.24 gives 01.02.24, and 10.01.24 gives 01.12.23.
AnsiString date_e::first_of_previous_month() const {
  date_e first;
  if (month.get() == 1) {
    first.month.set(12);
    // January of a year ending in 00 goes back to 99, not to "-1".
    first.year.set(year.get() == 0 ? 99 : year.get() - 1);
  } else {
    first.month.set(month.get() - 1);
    first.year.set(year.get());
  }
  first.day.set(1);
  return first.text();
}

time_e::time_e(const AnsiString& text) {
  if (text.find(':') != 2) return;
  hour = StrToInt(piece(text, 0));
  minute = StrToInt(piece(text, 3));
}

AnsiString time_e::param_text() const {
  return date_e::two_digits(hour) + ";" + date_e::two_digits(minute) + ";";
}

void sootv::clear() {
  count = 0;
  filled = false;
  entries.clear();
}

void sootv::add(int key, int value) {
  // A repeated key replaces its value but still raises the count, which can therefore exceed the
  // number of entries.
  entries[key] = value;
  filled = true;
  ++count;
}
