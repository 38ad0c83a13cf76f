// The codes of the journal's elements and receipt line kinds, the tables that
// turn tag and attribute names into them, and the walk's one piece of state.
#pragma once

#include <map>

#include "platform/rtl/text.h"

namespace element_code {
inline constexpr int RQ = 0;
inline constexpr int DAT = 1;
inline constexpr int MAC = 2;
inline constexpr int C = 3;
inline constexpr int Z = 4;
inline constexpr int TS = 5;
inline constexpr int P = 6;
inline constexpr int CP = 7;
inline constexpr int D = 8;
inline constexpr int S = 9;
inline constexpr int M = 10;
inline constexpr int I = 11;
inline constexpr int O = 12;
inline constexpr int L = 13;
inline constexpr int H = 14;
inline constexpr int VD = 15;
inline constexpr int E = 16;
inline constexpr int TXS = 17;
inline constexpr int Z_M = 18;
inline constexpr int IO = 19;
inline constexpr int NC = 20;
inline constexpr int TX = 21;
}  // namespace element_code

// The kind half of a check's order entry; 0 is an entry nothing registered.
// For the receipt line elements it is the element code minus 5.
namespace item_kind {
inline constexpr int none = 0;
inline constexpr int P = 1;
inline constexpr int CP = 2;
inline constexpr int D = 3;
inline constexpr int S = 4;
inline constexpr int M = 5;
inline constexpr int I = 6;
inline constexpr int O = 7;
inline constexpr int L = 8;
inline constexpr int H = 9;
inline constexpr int VD = 10;
inline constexpr int E = 11;
}  // namespace item_kind

// Name tables: names are Windows-1251 bytes, compared exactly. A lookup of a
// name a table lacks enters it with 0 and yields 0, as a map's subscript does.
class typ_work {
 public:
  using table = std::map<AnsiString, int>;

  typ_work();

  int element_code_of(const AnsiString& tag) { return element_table[tag]; }
  // A code outside 0..21 yields 0 and enters nothing.
  int attribute_index_of(int code, const AnsiString& name);

  int lookup_RQ(const AnsiString& name) { return attribute_table_RQ[name]; }
  int lookup_DAT(const AnsiString& name) { return attribute_table_DAT[name]; }
  int lookup_MAC(const AnsiString& name) { return attribute_table_MAC[name]; }
  int lookup_C(const AnsiString& name) { return attribute_table_C[name]; }
  int lookup_P(const AnsiString& name) { return attribute_table_P[name]; }
  int lookup_D(const AnsiString& name) { return attribute_table_D[name]; }
  int lookup_M(const AnsiString& name) { return attribute_table_M[name]; }
  int lookup_I(const AnsiString& name) { return attribute_table_I[name]; }
  int lookup_L(const AnsiString& name) { return attribute_table_L[name]; }
  int lookup_VD(const AnsiString& name) { return attribute_table_VD[name]; }
  int lookup_E(const AnsiString& name) { return attribute_table_E[name]; }
  int lookup_TS(const AnsiString& name) { return attribute_table_TS[name]; }
  int lookup_Z(const AnsiString& name) { return attribute_table_Z[name]; }
  int lookup_TXS(const AnsiString& name) { return attribute_table_TXS[name]; }
  int lookup_Z_M(const AnsiString& name) { return attribute_table_Z_M[name]; }
  int lookup_IO(const AnsiString& name) { return attribute_table_IO[name]; }
  int lookup_NC(const AnsiString& name) { return attribute_table_NC[name]; }
  int lookup_TX(const AnsiString& name) { return attribute_table_TX[name]; }
  int lookup_H(const AnsiString& name) { return attribute_table_H[name]; }

  // Read-only views, for inspection.
  const table& elements() const { return element_table; }
  // The attribute table that code looks up in; nullptr for a code outside 0..21.
  const table* attributes_of(int code) const;

 private:
  table element_table;
  table attribute_table_RQ;
  table attribute_table_DAT;
  table attribute_table_MAC;
  table attribute_table_C;
  table attribute_table_P;
  table attribute_table_D;
  table attribute_table_M;
  table attribute_table_I;
  table attribute_table_L;
  table attribute_table_VD;
  table attribute_table_E;
  table attribute_table_TS;
  table attribute_table_Z;
  table attribute_table_TXS;
  table attribute_table_Z_M;
  table attribute_table_IO;
  table attribute_table_NC;
  table attribute_table_TX;
  table attribute_table_H;
};

// The parse state: the code of the element started last (flat, no stack)
// and the name tables.
class control {
 public:
  control() { clear(); }

  void clear();
  int get_current_code() const { return current_code; }
  void set_current_code(int code);
  void set_flag(int value) { flag = value; }
  int get_previous_code() const { return previous_code; }
  // An "M" right after a Z-report's start or one of its lines is the
  // Z-report's payment line, Z_M.
  void enter_element(AnsiString tag);
  int attribute_index_of(int code, AnsiString name) { return tables.attribute_index_of(code, name); }
  const typ_work& name_tables() const { return tables; }

 private:
  int current_code = 0;
  int flag = 0;
  int previous_code = 0;
  typ_work tables;
};
