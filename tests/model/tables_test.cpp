#include "model/tables.h"

#include <gtest/gtest.h>

namespace {
std::size_t attribute_rows(const typ_work& tables) {
  // Each shared table counted once: P/CP, D/S and I/O look up in one table.
  std::size_t rows = 0;
  for (int code : {0, 1, 2, 3, 4, 5, 6, 8, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21})
    rows += tables.attributes_of(code)->size();
  return rows;
}
}  // namespace

TEST(NameTables, HoldAllRowsOfTheJournalFormat) {
  typ_work tables;
  EXPECT_EQ(tables.elements().size(), 22u);
  EXPECT_EQ(attribute_rows(tables), 92u);
  const char* tags[] = {"RQ", "DAT", "MAC", "C", "Z",  "TS", "P",   "CP",  "D",  "S",  "M",
                        "I",  "O",   "L",   "H", "VD", "E",  "TXS", "Z_M", "IO", "NC", "TX"};
  for (int code = 0; code < 22; ++code) EXPECT_EQ(tables.element_code_of(tags[code]), code) << tags[code];
  EXPECT_EQ(tables.attributes_of(element_code::CP), tables.attributes_of(element_code::P));
  EXPECT_NE(tables.attributes_of(element_code::Z_M), tables.attributes_of(element_code::M));
  EXPECT_EQ(tables.attributes_of(22), nullptr);
}

TEST(NameTables, AttributeLookups) {
  struct Case {
    int code;
    const char* name;
    int index;
  } cases[] = {
      {element_code::H, "HT", 3},   {element_code::H, "HP", 2},    {element_code::H, "N", 0},
      {element_code::CP, "PRC", 6}, {element_code::S, "N", 7},     {element_code::O, "SM", 3},
      {element_code::TX, "TX", 0},  {element_code::TX, "TXAL", 6}, {element_code::E, "TX", 4},
      {element_code::TXS, "TX", 0}, {element_code::E, "NS", 15},   {element_code::DAT, "V", 5},
      {element_code::MAC, "NT", 1}, {element_code::Z_M, "SMO", 3}, {element_code::IO, "SMT", 4},
      {element_code::NC, "NO", 1},  {element_code::TS, "TS", 0},   {element_code::M, "RRN", 5},
      {element_code::VD, "NI", 1},  {element_code::C, "ON", 2},    {element_code::RQ, "V", 0},
  };
  control state;
  for (const Case& c : cases) EXPECT_EQ(state.attribute_index_of(c.code, c.name), c.index) << c.code << c.name;
}

TEST(NameTables, UnlistedNamesAreEnteredOnceWithZero) {
  control state;
  EXPECT_EQ(state.attribute_index_of(element_code::H, "X"), 0);
  EXPECT_EQ(state.attribute_index_of(element_code::H, "X"), 0);
  EXPECT_EQ(state.name_tables().attributes_of(element_code::H)->size(), 4u);
  EXPECT_EQ(state.name_tables().attributes_of(element_code::H)->count("X"), 1u);
  EXPECT_EQ(state.attribute_index_of(element_code::P, "n"), 0);   // case matters
  EXPECT_EQ(state.attribute_index_of(element_code::P, "N "), 0);  // no trimming
  EXPECT_EQ(state.name_tables().attributes_of(element_code::CP)->size(), 10u);

  const std::size_t before = attribute_rows(state.name_tables());
  for (int code : {22, -1, 1000})
    for (const char* name : {"V", "N", "X"}) EXPECT_EQ(state.attribute_index_of(code, name), 0) << code << name;
  EXPECT_EQ(attribute_rows(state.name_tables()), before);
  EXPECT_EQ(state.name_tables().elements().size(), 22u);
}

TEST(ParseState, ClearAndCurrentCode) {
  control state;
  EXPECT_EQ(state.get_current_code(), 0);
  EXPECT_EQ(state.attribute_index_of(state.get_current_code(), "V"), 0);
  state.set_current_code(7);
  state.set_current_code(9);
  EXPECT_EQ(state.get_previous_code(), 7);
  EXPECT_EQ(state.get_current_code(), 9);
  state.enter_element("X");
  state.clear();
  EXPECT_EQ(state.get_current_code(), 0);
  EXPECT_EQ(state.get_previous_code(), 0);
  EXPECT_EQ(state.name_tables().elements().count("X"), 1u);  // inserted rows stay
}

TEST(ParseState, AnMAfterAZReportElementIsItsPaymentLine) {
  struct Case {
    const char* before;
    int code;
  } cases[] = {{"Z", 18},  {"TXS", 18}, {"Z_M", 18}, {"IO", 18}, {"NC", 18}, {"P", 10},
               {"TX", 10}, {"C", 10},   {"E", 10},   {"L", 10},  {"DAT", 10}};
  for (const Case& c : cases) {
    control state;
    state.enter_element(c.before);
    state.enter_element("M");
    EXPECT_EQ(state.get_current_code(), c.code) << c.before;
  }
  control state;
  state.enter_element("Z");
  state.enter_element("m");  // lower case is no tag of the journal
  EXPECT_EQ(state.get_current_code(), 0);
  EXPECT_EQ(state.name_tables().elements().size(), 23u);
  for (const char* before : {"C", "Z", "P", "X"}) {
    state.enter_element(before);
    state.enter_element("Z_M");
    EXPECT_EQ(state.get_current_code(), 18) << before;
  }
}
