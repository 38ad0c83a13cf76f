// Small values the journal model and the journal window share: a settable
// integer, the date and time of the masked edits with the register's request
// fields, a counted int map and the order of documents by their DI.
#pragma once

#include <map>
#include <utility>

#include "platform/rtl/text.h"

class int_cell {
 public:
  int get() const { return value; }
  void set(int v) { value = v; }

 private:
  int value = 0;
};

// A DD.MM.YY date as typed: no range test, two-digit year.
class date_e {
 public:
  // Reads positions 1-2, 4-5 and 7-8; a piece that is not an integer raises
  // EConvertError and leaves the date as it was.
  void parse(const AnsiString& text);
  AnsiString param_text() const;  // DD;MM;YY;
  AnsiString text() const;        // DD.MM.YY
  AnsiString first_of_previous_month() const;
  static AnsiString two_digits(int n);

  int_cell year;
  int_cell month;
  int_cell day;
};

// An HH:MM time as typed. A text whose first ":" is not its third character
// leaves both fields 0; a piece that is not an integer raises EConvertError.
class time_e {
 public:
  explicit time_e(const AnsiString& text);
  AnsiString param_text() const;  // HH;MM;

  int hour = 0;
  int minute = 0;
};

// An int map that counts its adds (not its keys) and remembers being filled.
class sootv {
 public:
  sootv() = default;
  sootv(const sootv&) = delete;
  sootv& operator=(const sootv&) = delete;

  void clear();
  void add(int key, int value);
  // An absent key is entered with 0.
  int value_of(int key) { return entries[key]; }
  int get_count() const { return count; }
  bool get_filled() const { return filled; }
  std::map<int, int> get_map() const { return entries; }

 private:
  int count = 0;
  bool filled = false;
  std::map<int, int> entries;
};

// Orders (document index, DI) pairs by DI alone.
struct second_less {
  bool operator()(const std::pair<int, int>& a, const std::pair<int, int>& b) const { return a.second < b.second; }
};
