/*
 * Checks the name tables that turn element tags and attribute names into the integer codes and
 * indexes used to place a value. The expected rows are written out by hand in attribute_tables()
 * and compared with what typ_work returns from its lookups and from attributes_of. The later tests
 * go through control, which holds such tables and also tracks the current and previous element
 * code. A lookup that misses adds a row with 0, so the tests start from new objects and use row
 * totals to detect insertions.
 */
#include "model/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {
// Gives the total that reveals an inserted row. Codes 7, 9 and 12 are missing from the list
// because they reach the tables already counted under 6, 8 and 11.
std::size_t attribute_rows(const typ_work& tables) {
  // Each shared table counted once: P/CP, D/S and I/O look up in one table.
  std::size_t rows = 0;
  for (int code : {0, 1, 2, 3, 4, 5, 6, 8, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21})
    rows += tables.attributes_of(code)->size();
  return rows;
}

using Rows = std::map<AnsiString, int>;

// One attribute table of the journal format: the member that holds it, its
// lookup, the element codes that look up in it, and its rows.
struct AttributeTable {
  const char* member;
  // The lookup is not const because a miss inserts the name; it is called as
  // (tables.*lookup)(name).
  int (typ_work::*lookup)(const AnsiString&);
  std::vector<int> codes;
  Rows rows;
};

const Rows element_rows = {{"RQ", 0},   {"DAT", 1}, {"MAC", 2}, {"C", 3},   {"Z", 4},  {"TS", 5},
                           {"P", 6},    {"CP", 7},  {"D", 8},   {"S", 9},   {"M", 10}, {"I", 11},
                           {"O", 12},   {"L", 13},  {"H", 14},  {"VD", 15}, {"E", 16}, {"TXS", 17},
                           {"Z_M", 18}, {"IO", 19}, {"NC", 20}, {"TX", 21}};

// An index has a meaning only together with its table: TX is 7 under P, 4 under D and E, and 0
// under TXS and TX. Changing an index here must go with the code that stores values by that index.
const std::vector<AttributeTable>& attribute_tables() {
  static const std::vector<AttributeTable> tables = {
      {"attribute_table_RQ", &typ_work::lookup_RQ, {0}, {{"V", 0}}},
      {"attribute_table_DAT",
       &typ_work::lookup_DAT,
       {1},
       {{"FN", 0}, {"TN", 1}, {"ZN", 2}, {"DI", 3}, {"DT", 4}, {"V", 5}}},
      {"attribute_table_MAC", &typ_work::lookup_MAC, {2}, {{"DI", 0}, {"NT", 1}}},
      {"attribute_table_C", &typ_work::lookup_C, {3}, {{"T", 0}, {"CN", 1}, {"ON", 2}}},
      {"attribute_table_P",
       &typ_work::lookup_P,
       {6, 7},
       {{"N", 0}, {"C", 1}, {"CD", 2}, {"NM", 3}, {"SM", 4}, {"Q", 5}, {"PRC", 6}, {"TX", 7}}},
      {"attribute_table_D",
       &typ_work::lookup_D,
       {8, 9},
       {{"TR", 0}, {"TY", 1}, {"ST", 2}, {"NI", 3}, {"TX", 4}, {"PR", 5}, {"SM", 6}, {"N", 7}}},
      {"attribute_table_M",
       &typ_work::lookup_M,
       {10},
       {{"N", 0}, {"T", 1}, {"NM", 2}, {"SM", 3}, {"RM", 4}, {"RRN", 5}}},
      {"attribute_table_I", &typ_work::lookup_I, {11, 12}, {{"N", 0}, {"T", 1}, {"NM", 2}, {"SM", 3}}},
      {"attribute_table_L", &typ_work::lookup_L, {13}, {{"N", 0}}},
      {"attribute_table_VD", &typ_work::lookup_VD, {15}, {{"N", 0}, {"NI", 1}}},
      {"attribute_table_E",
       &typ_work::lookup_E,
       {16},
       {{"N", 0},
        {"NO", 1},
        {"SM", 2},
        {"SE", 3},
        {"TX", 4},
        {"TXPR", 5},
        {"TXSM", 6},
        {"DTPR", 7},
        {"DTSM", 8},
        {"TXTY", 9},
        {"TXAL", 10},
        {"CS", 11},
        {"VD", 12},
        {"TS", 13},
        {"FN", 14},
        {"NS", 15}}},
      {"attribute_table_TS", &typ_work::lookup_TS, {5}, {{"TS", 0}}},
      {"attribute_table_Z", &typ_work::lookup_Z, {4}, {{"NO", 0}}},
      {"attribute_table_TXS",
       &typ_work::lookup_TXS,
       {17},
       {{"TX", 0},
        {"TS", 1},
        {"TXPR", 2},
        {"TXI", 3},
        {"TXO", 4},
        {"DTPR", 5},
        {"DTI", 6},
        {"DTO", 7},
        {"TXTY", 8},
        {"TXAL", 9},
        {"SMI", 10},
        {"SMO", 11}}},
      {"attribute_table_Z_M", &typ_work::lookup_Z_M, {18}, {{"T", 0}, {"NM", 1}, {"SMI", 2}, {"SMO", 3}}},
      {"attribute_table_IO", &typ_work::lookup_IO, {19}, {{"T", 0}, {"NM", 1}, {"SMI", 2}, {"SMO", 3}, {"SMT", 4}}},
      {"attribute_table_NC", &typ_work::lookup_NC, {20}, {{"NI", 0}, {"NO", 1}}},
      {"attribute_table_TX",
       &typ_work::lookup_TX,
       {21},
       {{"TX", 0}, {"TXPR", 1}, {"TXSM", 2}, {"DTPR", 3}, {"DTSM", 4}, {"TXTY", 5}, {"TXAL", 6}}},
      // Index 1 of H is its text: no attribute name carries it.
      {"attribute_table_H", &typ_work::lookup_H, {14}, {{"N", 0}, {"HP", 2}, {"HT", 3}}},
  };
  return tables;
}
}  // namespace

TEST(NameTables, HoldEveryRowOfTheJournalFormat) {
  typ_work tables;
  EXPECT_EQ(tables.elements(), element_rows);
  for (const auto& [tag, code] : element_rows) EXPECT_EQ(tables.element_code_of(tag), code) << tag;

  // Starts at the 22 element rows; the 19 attribute tables add 92, which makes the 114 expected
  // below.
  std::size_t rows = element_rows.size();
  std::vector<int> codes_seen;
  for (const AttributeTable& t : attribute_tables()) {
    rows += t.rows.size();
    // Each code of a shared table reaches the same table.
    for (int code : t.codes) {
      ASSERT_NE(tables.attributes_of(code), nullptr) << t.member;
      EXPECT_EQ(*tables.attributes_of(code), t.rows) << t.member << " for code " << code;
      // Compares addresses, not contents: sharing means one object, so a row inserted through P is
      // also seen through CP.
      EXPECT_EQ(tables.attributes_of(code), tables.attributes_of(t.codes[0])) << t.member;
      codes_seen.push_back(code);
    }
    for (const auto& [name, index] : t.rows) {
      EXPECT_EQ((tables.*t.lookup)(name), index) << t.member << " " << name;
      for (int code : t.codes) EXPECT_EQ(tables.attribute_index_of(code, name), index) << t.member << " " << name;
    }
  }
  EXPECT_EQ(rows, 114u);
  // A miss returns 0 as well, so for names whose index is 0 the value alone cannot prove a hit. An
  // unchanged total of 92 shows that no lookup above inserted anything.
  EXPECT_EQ(attribute_rows(tables), 92u) << "the lookups above found only rows that were there";
  std::sort(codes_seen.begin(), codes_seen.end());
  std::vector<int> every_code(22);
  for (int code = 0; code < 22; ++code) every_code[static_cast<std::size_t>(code)] = code;
  // A code left out of the list, or claimed by two tables, would make the sorted codes differ from
  // 0 to 21.
  EXPECT_EQ(codes_seen, every_code) << "each element code looks up in exactly one table";

  // M and Z_M do not share; no row of H holds index 1.
  EXPECT_NE(tables.attributes_of(element_code::Z_M), tables.attributes_of(element_code::M));
  for (const auto& [name, index] : *tables.attributes_of(element_code::H)) EXPECT_NE(index, 1) << name;
  EXPECT_EQ(tables.attributes_of(22), nullptr);
  EXPECT_EQ(tables.attributes_of(-1), nullptr);
}

// Each lookup searches the member of its own name, the one its element codes
// dispatch to: a name it lacks lands there and nowhere else.
TEST(NameTables, EachLookupSearchesItsOwnTable) {
  typ_work tables;
  std::size_t rows = attribute_rows(tables);
  for (const AttributeTable& t : attribute_tables()) {
    // The leading "?" makes sure of a miss, and the member's name keeps the inserted row distinct
    // for each table.
    const AnsiString name = AnsiString("?") + t.member;
    EXPECT_EQ((tables.*t.lookup)(name), 0) << t.member;
    // count() on a map does not insert, unlike the lookup just made.
    EXPECT_EQ(tables.attributes_of(t.codes[0])->count(name), 1u) << t.member;
    EXPECT_EQ(attribute_rows(tables), ++rows) << t.member;
  }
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
  // Three listed rows plus one "X": the second lookup found the row that the first had inserted.
  EXPECT_EQ(state.name_tables().attributes_of(element_code::H)->size(), 4u);
  EXPECT_EQ(state.name_tables().attributes_of(element_code::H)->count("X"), 1u);
  EXPECT_EQ(state.attribute_index_of(element_code::P, "n"), 0);   // case matters
  EXPECT_EQ(state.attribute_index_of(element_code::P, "N "), 0);  // no trimming
  // Both names were inserted through P but are counted through CP, since the two share a table: 8
  // + 2 = 10.
  EXPECT_EQ(state.name_tables().attributes_of(element_code::CP)->size(), 10u);

  const std::size_t before = attribute_rows(state.name_tables());
  // A code without a table also gives 0, but there is nowhere to insert the name, so the total
  // must not move.
  for (int code : {22, -1, 1000})
    for (const char* name : {"V", "N", "X"}) EXPECT_EQ(state.attribute_index_of(code, name), 0) << code << name;
  EXPECT_EQ(attribute_rows(state.name_tables()), before);
  EXPECT_EQ(state.name_tables().elements().size(), 22u);
}

TEST(ParseState, ClearAndCurrentCode) {
  control state;
  EXPECT_EQ(state.get_current_code(), 0);
  // The start code 0 is also RQ's code, so before the first element a lookup already goes to RQ's
  // table.
  EXPECT_EQ(state.attribute_index_of(state.get_current_code(), "V"), 0);
  state.set_current_code(7);
  state.set_current_code(9);
  // Setting a code moves the old current one into previous, here 7 when 9 arrives.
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
    // A new state per case, so that the one element before M is all that can influence the result.
    // M's own code is 10; after codes 4 and 17 to 20 it becomes 18, while TX with 21 leaves it at
    // 10.
    control state;
    state.enter_element(c.before);
    state.enter_element("M");
    EXPECT_EQ(state.get_current_code(), c.code) << c.before;
  }
  control state;
  state.enter_element("Z");
  state.enter_element("m");  // lower case is no tag of the journal
  EXPECT_EQ(state.get_current_code(), 0);
  // The 22 listed tags plus the "m" that was just inserted with code 0.
  EXPECT_EQ(state.name_tables().elements().size(), 23u);
  for (const char* before : {"C", "Z", "P", "X"}) {
    state.enter_element(before);
    // The tag Z_M has code 18 of its own and needs no particular element before it, not even a
    // listed one.
    state.enter_element("Z_M");
    EXPECT_EQ(state.get_current_code(), 18) << before;
  }
}
