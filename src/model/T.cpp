/*
 * Fills a table descriptor and checks 1-based, inclusive row spans against its row count; with 0
 * rows every span is refused.
 */
#include "model/T.h"

t::t(std::uint8_t right1, std::uint8_t right2, std::uint8_t right3, std::uint8_t right4, int rows, int value,
     int table_no, std::uint8_t last_flag)
    : rights(right1, right2, right3, right4), rows(rows), table_no(table_no), value_base(value), last_flag(last_flag) {}

bool t::check_range(int first, int last) const {
  if (first < 1) return false;
  if (last > rows) return false;
  if (last < first) return false;
  return true;
}
