// Describes one of the register's tables for a routine that reads it row by
// row: the table's number and row count, with the texts of its file dialog.
#pragma once

#include <cstdint>
#include <map>

#include "model/Prava.h"
#include "model/T_base.h"
#include "platform/rtl/text.h"

class t {
 public:
  t() = default;
  t(std::uint8_t right1, std::uint8_t right2, std::uint8_t right3, std::uint8_t right4, int rows, int value,
    int table_no, std::uint8_t last_flag);

  void set_column_text(int key, AnsiString text) { column_texts.set_text(key, std::move(text)); }
  const t_base& get_column_texts() const { return column_texts; }
  int get_rows() const { return rows; }
  int get_table_no() const { return table_no; }
  // first >= 1, last <= rows and first <= last.
  bool check_range(int first, int last) const;
  void set_default_ext(AnsiString text) { default_ext = std::move(text); }
  void set_dialog_title(AnsiString text) { dialog_title = std::move(text); }
  void set_file_filter(AnsiString text) { file_filter = std::move(text); }

 private:
  // Only the row count and the table number are read; the rest is carried.
  [[maybe_unused]] prava rights{0, 0, 0, 0};
  int rows = 0;
  [[maybe_unused]] int zero_int = 0;
  int table_no = 0;
  [[maybe_unused]] int one_int = 1;
  [[maybe_unused]] int spare_ints[2] = {0, 0};
  [[maybe_unused]] t_base value_base;
  t_base column_texts;
  [[maybe_unused]] std::map<int, t_base> row_bases;
  [[maybe_unused]] bool zero_flag = false;
  [[maybe_unused]] AnsiString spare_text;
  [[maybe_unused]] AnsiString default_ext;
  [[maybe_unused]] AnsiString dialog_title;
  [[maybe_unused]] AnsiString file_filter;
  [[maybe_unused]] std::uint8_t last_flag = 0;
};
