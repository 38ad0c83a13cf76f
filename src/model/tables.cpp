/*
 * Turns the journal's element and attribute names into small numbers and tracks which element is
 * being entered. The element code comes first, because it selects the table in which an attribute
 * name is then looked up: SM is 4 in a P line but 6 in a D line. Elements with the same attributes
 * share one table. The control methods keep the current code and the one before it, and use the
 * current code to tell apart two elements that share the tag M.
 */
#include "model/tables.h"

// The element numbers run from 0 to 21 without a gap, and attributes_of uses them as array
// positions, so a new element needs a change in both places.
typ_work::typ_work()
    : element_table{{"RQ", 0}, {"DAT", 1},  {"MAC", 2},  {"C", 3},   {"Z", 4},   {"TS", 5}, {"P", 6},  {"CP", 7},
                    {"D", 8},  {"S", 9},    {"M", 10},   {"I", 11},  {"O", 12},  {"L", 13}, {"H", 14}, {"VD", 15},
                    {"E", 16}, {"TXS", 17}, {"Z_M", 18}, {"IO", 19}, {"NC", 20}, {"TX", 21}},
      attribute_table_RQ{{"V", 0}},
      attribute_table_DAT{{"FN", 0}, {"TN", 1}, {"ZN", 2}, {"DI", 3}, {"DT", 4}, {"V", 5}},
      attribute_table_MAC{{"DI", 0}, {"NT", 1}},
      attribute_table_C{{"T", 0}, {"CN", 1}, {"ON", 2}},
      attribute_table_P{{"N", 0}, {"C", 1}, {"CD", 2}, {"NM", 3}, {"SM", 4}, {"Q", 5}, {"PRC", 6}, {"TX", 7}},
      attribute_table_D{{"TR", 0}, {"TY", 1}, {"ST", 2}, {"NI", 3}, {"TX", 4}, {"PR", 5}, {"SM", 6}, {"N", 7}},
      attribute_table_M{{"N", 0}, {"T", 1}, {"NM", 2}, {"SM", 3}, {"RM", 4}, {"RRN", 5}},
      attribute_table_I{{"N", 0}, {"T", 1}, {"NM", 2}, {"SM", 3}},
      attribute_table_L{{"N", 0}},
      attribute_table_VD{{"N", 0}, {"NI", 1}},
      attribute_table_E{{"N", 0},    {"NO", 1},   {"SM", 2},   {"SE", 3},   {"TX", 4},    {"TXPR", 5},
                        {"TXSM", 6}, {"DTPR", 7}, {"DTSM", 8}, {"TXTY", 9}, {"TXAL", 10}, {"CS", 11},
                        {"VD", 12},  {"TS", 13},  {"FN", 14},  {"NS", 15}},
      attribute_table_TS{{"TS", 0}},
      attribute_table_Z{{"NO", 0}},
      attribute_table_TXS{{"TX", 0},  {"TS", 1},  {"TXPR", 2}, {"TXI", 3},  {"TXO", 4},  {"DTPR", 5},
                          {"DTI", 6}, {"DTO", 7}, {"TXTY", 8}, {"TXAL", 9}, {"SMI", 10}, {"SMO", 11}},
      attribute_table_Z_M{{"T", 0}, {"NM", 1}, {"SMI", 2}, {"SMO", 3}},
      attribute_table_IO{{"T", 0}, {"NM", 1}, {"SMI", 2}, {"SMO", 3}, {"SMT", 4}},
      attribute_table_NC{{"NI", 0}, {"NO", 1}},
      attribute_table_TX{{"TX", 0}, {"TXPR", 1}, {"TXSM", 2}, {"DTPR", 3}, {"DTSM", 4}, {"TXTY", 5}, {"TXAL", 6}},
      // Index 1 is the element's text, which has no attribute name.
      attribute_table_H{{"N", 0}, {"HP", 2}, {"HT", 3}} {}

int typ_work::attribute_index_of(int code, const AnsiString& name) {
  switch (code) {
    case element_code::RQ:
      return lookup_RQ(name);
    case element_code::DAT:
      return lookup_DAT(name);
    case element_code::MAC:
      return lookup_MAC(name);
    case element_code::C:
      return lookup_C(name);
    case element_code::Z:
      return lookup_Z(name);
    case element_code::TS:
      return lookup_TS(name);
    case element_code::P:
    case element_code::CP:
      return lookup_P(name);
    case element_code::D:
    case element_code::S:
      return lookup_D(name);
    case element_code::M:
      return lookup_M(name);
    case element_code::I:
    case element_code::O:
      return lookup_I(name);
    case element_code::L:
      return lookup_L(name);
    case element_code::H:
      return lookup_H(name);
    case element_code::VD:
      return lookup_VD(name);
    case element_code::E:
      return lookup_E(name);
    case element_code::TXS:
      return lookup_TXS(name);
    case element_code::Z_M:
      return lookup_Z_M(name);
    case element_code::IO:
      return lookup_IO(name);
    case element_code::NC:
      return lookup_NC(name);
    case element_code::TX:
      return lookup_TX(name);
    default:
      // An unknown code gives 0, which is also a real index, such as that of V in RQ; the result
      // alone does not show that the code was unknown.
      return 0;
  }
}

const typ_work::table* typ_work::attributes_of(int code) const {
  const table* tables[] = {&attribute_table_RQ, &attribute_table_DAT, &attribute_table_MAC, &attribute_table_C,
                           &attribute_table_Z,  &attribute_table_TS,  &attribute_table_P,   &attribute_table_P,
                           &attribute_table_D,  &attribute_table_D,   &attribute_table_M,   &attribute_table_I,
                           &attribute_table_I,  &attribute_table_L,   &attribute_table_H,   &attribute_table_VD,
                           &attribute_table_E,  &attribute_table_TXS, &attribute_table_Z_M, &attribute_table_IO,
                           &attribute_table_NC, &attribute_table_TX};
  // Checked before indexing, so a code of -1 yields nullptr, which the caller must test for.
  if (code < 0 || code > element_code::TX) return nullptr;
  return tables[code];
}

void control::clear() {
  // 0 is also the number of RQ, so a cleared state reads the same as having entered RQ.
  current_code = 0;
  flag = 0;
  previous_code = 0;
}

void control::set_current_code(int code) {
  // Saved before the overwrite; only one step is remembered, so entering 3, 6 and 10 leaves 6 as
  // previous and 10 as current.
  previous_code = current_code;
  current_code = code;
}

void control::enter_element(AnsiString tag) {
  using namespace element_code;
  // Must run while current_code still holds the element entered before this one. After Z (4) an M
  // becomes Z_M (18), while after C (3) it stays M (10). Z_M is in the list so that a second M
  // straight after the first is renamed as well.
  if (tag == "M" &&
      (current_code == Z || current_code == TXS || current_code == Z_M || current_code == IO || current_code == NC))
    tag = "Z_M";
  set_current_code(tables.element_code_of(tag));
}
