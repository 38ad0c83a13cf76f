// The records of one receipt (the C element of a document) and its lines.
// Plain values: numbers as 4-byte floats, texts as Windows-1251 strings, the
// lines in ordered maps by their 0-based index within their kind, reached
// through get-or-create accessors. Fields the constructor leaves without a
// value in the register's terms start at 0 here.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "platform/rtl/text.h"

// A P or CP line.
class sale {
 public:
  // N, C and CD have setters but no getters, so a value stored in them cannot be read back through
  // this class.
  void set_N(float v) { N = v; }
  void set_C(AnsiString v) { C = std::move(v); }
  void set_CD(AnsiString v) { CD = std::move(v); }
  // The text getters return a copy, so changing the result leaves the record as it was; only the
  // setter alters it.
  AnsiString get_NM() const { return NM; }
  void set_NM(AnsiString v) { NM = std::move(v); }
  float get_SM() const { return SM; }
  // A 4-byte float holds whole numbers exactly up to 16,777,216; beyond that some are rounded on
  // conversion, so 16,777,217 arrives here as 16,777,216.
  void set_SM(float v) { SM = v; }
  float get_Q() const { return Q; }
  void set_Q(float v) { Q = v; }
  float get_PRC() const { return PRC; }
  void set_PRC(float v) { PRC = v; }
  AnsiString get_TX() const { return TX; }
  void set_TX(AnsiString v) { TX = std::move(v); }

 private:
  float N = 0;
  AnsiString C;
  AnsiString CD;
  AnsiString NM;
  float SM = 0;
  float Q = 0;
  float PRC = 0;
  AnsiString TX;
};

// A D (discount) or S (surcharge) line.
class sale_up_down {
 public:
  // N, ST and NI can only be stored; the other fields can also be read.
  void set_N(float v) { N = v; }
  float get_TR() const { return TR; }
  void set_TR(float v) { TR = v; }
  float get_TY() const { return TY; }
  void set_TY(float v) { TY = v; }
  void set_ST(float v) { ST = v; }
  void set_NI(float v) { NI = v; }
  AnsiString get_TX() const { return TX; }
  void set_TX(AnsiString v) { TX = std::move(v); }
  float get_PR() const { return PR; }
  void set_PR(float v) { PR = v; }
  float get_SM() const { return SM; }
  void set_SM(float v) { SM = v; }

 private:
  float N = 0;
  float TR = 0;
  float TY = 0;
  float ST = 0;
  float NI = 0;
  AnsiString TX;
  float PR = 0;
  float SM = 0;
};

// An M line of a receipt: one payment.
class sale_pay {
 public:
  void set_N(float v) { N = v; }
  void set_T(float v) { T = v; }
  float get_SM() const { return SM; }
  void set_SM(float v) { SM = v; }
  float get_RM() const { return RM; }
  void set_RM(float v) { RM = v; }
  AnsiString get_NM() const { return NM; }
  void set_NM(AnsiString v) { NM = std::move(v); }
  AnsiString get_RRN() const { return RRN; }
  void set_RRN(AnsiString v) { RRN = std::move(v); }

 private:
  float N = 0;
  float T = 0;
  float SM = 0;
  float RM = 0;
  AnsiString NM;
  AnsiString RRN;
};

// An I (cash in) or O (cash out) line.
class sale_in_out {
 public:
  // SM is the one field here that can be read back; N, T and NM are only stored.
  void set_N(float v) { N = v; }
  void set_T(float v) { T = v; }
  void set_NM(AnsiString v) { NM = std::move(v); }
  float get_SM() const { return SM; }
  void set_SM(float v) { SM = v; }

 private:
  float N = 0;
  float T = 0;
  AnsiString NM;
  float SM = 0;
};

// An L line: a comment.
class sale_comment {
 public:
  void set_N(float v) { N = v; }
  AnsiString get_text() const { return text; }
  void set_text(AnsiString v) { text = std::move(v); }

 private:
  float N = 0;
  AnsiString text;
};

// An H line: service information.
class sale_serv_info {
 public:
  void set_N(float v) { N = v; }
  void set_HP(AnsiString v) { HP = std::move(v); }
  AnsiString get_HT() const { return HT; }
  void set_HT(AnsiString v) { HT = std::move(v); }
  AnsiString get_text() const { return text; }
  void set_text(AnsiString v) { text = std::move(v); }

 private:
  float N = 0;
  AnsiString HP;
  AnsiString HT;
  AnsiString text;
};

// The VD element.
class sale_cancel {
 public:
  // Neither value has a getter, so what a reader can learn about this record comes from the
  // vd_count of its check.
  void set_N(float v) { N = v; }
  void set_NI(float v) { NI = v; }

 private:
  float N = 0;
  float NI = 0;
};

// A TX child of E: one tax entry.
class tx {
 public:
  AnsiString get_TX() const { return TX; }
  void set_TX(AnsiString v) { TX = std::move(v); }
  float get_TXPR() const { return TXPR; }
  void set_TXPR(float v) { TXPR = v; }
  float get_TXSM() const { return TXSM; }
  void set_TXSM(float v) { TXSM = v; }
  void set_DTPR(float v) { DTPR = v; }
  void set_DTSM(float v) { DTSM = v; }
  void set_TXTY(float v) { TXTY = v; }
  void set_TXAL(float v) { TXAL = v; }

 private:
  // Starts as one space, not empty, so an entry that tx_at creates and nobody fills still yields a
  // text of length 1.
  AnsiString TX = " ";
  float TXPR = 0;
  float TXSM = 0;
  float DTPR = 0;
  float DTSM = 0;
  float TXTY = 0;
  float TXAL = 0;
};

// The E element: totals, taxes and the receipt number.
class sale_end {
 public:
  bool get_has_tx() const { return has_tx; }
  // The flag stands alone: neither set_TX, tx_at nor set_tx_count touches it, so whoever fills the
  // taxes must also set or clear it.
  void set_has_tx() { has_tx = true; }
  void clear_has_tx() { has_tx = false; }
  void set_N(float v) { N = v; }
  float get_NO() const { return NO; }
  void set_NO(float v) { NO = v; }
  float get_SM() const { return SM; }
  void set_SM(float v) { SM = v; }
  void set_SE(float v) { SE = v; }
  AnsiString get_TX() const { return TX; }
  void set_TX(AnsiString v) { TX = std::move(v); }
  void set_TS(AnsiString v) { TS = std::move(v); }
  void set_FN(AnsiString v) { FN = std::move(v); }
  float get_TXPR() const { return TXPR; }
  void set_TXPR(float v) { TXPR = v; }
  float get_TXSM() const { return TXSM; }
  void set_TXSM(float v) { TXSM = v; }
  float get_DTPR() const { return DTPR; }
  void set_DTPR(float v) { DTPR = v; }
  float get_DTSM() const { return DTSM; }
  void set_DTSM(float v) { DTSM = v; }
  void set_TXTY(float v) { TXTY = v; }
  float get_TXAL() const { return TXAL; }
  void set_TXAL(float v) { TXAL = v; }
  float get_CS() const { return CS; }
  void set_CS(float v) { CS = v; }
  float get_VD() const { return VD; }
  void set_VD(float v) { VD = v; }
  std::int16_t get_NS() const { return NS; }
  // Unlike the other numbers of this record this is a 16-bit integer, so the caller must bring the
  // value into -32768 to 32767 before the call.
  void set_NS(std::int16_t v) { NS = v; }
  // Creates the entry when the index is absent but leaves tx_count alone. On an empty record
  // tx_at(2) adds key 2 only, and get_tx_count() still returns 0 until set_tx_count is called.
  tx& tx_at(int index) { return tx_lines[index]; }
  int get_tx_count() const { return tx_count; }
  void set_tx_count(int v) { tx_count = v; }

 private:
  bool has_tx = false;
  float N = 0;
  float NO = 0;
  float SM = 0;
  float SE = 0;
  // These three texts start as "0", so a test for an empty string does not tell that the value was
  // never set.
  AnsiString TX = "0";
  AnsiString TS = "0";
  AnsiString FN = "0";
  float TXPR = 0;
  float TXSM = 0;
  float DTPR = 0;
  float DTSM = 0;
  float TXTY = 0;
  float TXAL = 0;
  float CS = 0;
  float VD = 0;
  std::int16_t NS = 0;
  std::map<int, tx> tx_lines;
  int tx_count = 0;
};

// One receipt: its lines by kind, its void and end records, and the order in
// which the lines came (position from 1 -> item_kind and index within the kind).
class check {
 public:
  check() { reset_counters(); }

  float get_T() const { return T; }
  void set_T(float v) { T = v; }
  int get_CN() const { return CN; }
  void set_CN(int v) { CN = v; }
  AnsiString get_ON() const { return ON; }
  void set_ON(AnsiString v) { ON = std::move(v); }

  // This and the accessors below add a default line when the index is absent, even if the caller
  // only meant to read, and they raise no counter. Bound a reading loop by the matching count. The
  // reference stays valid while further lines are added, because std::map does not move its
  // elements.
  sale& p_at(int index) { return p_lines[index]; }
  sale& cp_at(int index) { return cp_lines[index]; }
  sale_up_down& d_at(int index) { return d_lines[index]; }
  sale_up_down& s_at(int index) { return s_lines[index]; }
  sale_pay& m_at(int index) { return m_lines[index]; }
  sale_in_out& i_at(int index) { return i_lines[index]; }
  sale_in_out& o_at(int index) { return o_lines[index]; }
  sale_comment& l_at(int index) { return l_lines[index]; }
  sale_serv_info& h_at(int index) { return h_lines[index]; }
  // There is one such record per check, not a map, so a second one writes over the first whatever
  // vd_count says; the same holds for e_record and e_count.
  sale_cancel& vd_record() { return vd; }
  sale_end& e_record() { return e; }

  // An absent position reads as (0, 0), an empty entry, and stays.
  std::pair<int, int>& order_at(int position) { return order[position]; }
  // Replaces whatever stood at the position and does not advance next_position. To append a line,
  // pass get_next_position() here and then store that number plus 1 with set_next_position.
  void set_order(int position, int kind, int index) { order[position] = {kind, index}; }

  int get_p_count() const { return p_count; }
  void set_p_count(int v) { p_count = v; }
  int get_cp_count() const { return cp_count; }
  void set_cp_count(int v) { cp_count = v; }
  int get_d_count() const { return d_count; }
  void set_d_count(int v) { d_count = v; }
  int get_s_count() const { return s_count; }
  void set_s_count(int v) { s_count = v; }
  int get_m_count() const { return m_count; }
  void set_m_count(int v) { m_count = v; }
  int get_i_count() const { return i_count; }
  void set_i_count(int v) { i_count = v; }
  int get_o_count() const { return o_count; }
  void set_o_count(int v) { o_count = v; }
  int get_l_count() const { return l_count; }
  void set_l_count(int v) { l_count = v; }
  int get_h_count() const { return h_count; }
  void set_h_count(int v) { h_count = v; }
  int get_vd_count() const { return vd_count; }
  void set_vd_count(int v) { vd_count = v; }
  int get_e_count() const { return e_count; }
  void set_e_count(int v) { e_count = v; }
  int get_next_position() const { return next_position; }
  void set_next_position(int v) { next_position = v; }

  // Lines, order entries, T, CN and ON survive this call. A line reached again at an old index
  // therefore keeps its former values in the fields that are not set anew; a fresh check object is
  // the way to start with empty maps.
  void reset_counters();
  // The number of lines by the counters, whatever the order holds.
  int item_count() const;

 private:
  float T = 0;
  int CN = 0;
  AnsiString ON;
  std::map<int, sale> p_lines;
  std::map<int, sale> cp_lines;
  std::map<int, sale_up_down> d_lines;
  std::map<int, sale_up_down> s_lines;
  std::map<int, sale_pay> m_lines;
  std::map<int, sale_in_out> i_lines;
  std::map<int, sale_in_out> o_lines;
  std::map<int, sale_comment> l_lines;
  std::map<int, sale_serv_info> h_lines;
  sale_cancel vd;
  sale_end e;
  // The first of each pair is the kind and the second the index in that kind's map. Both are
  // needed to find a line, since index 0 can exist in several maps at once.
  std::map<int, std::pair<int, int>> order;
  int p_count = 0, cp_count = 0, d_count = 0, s_count = 0, m_count = 0, i_count = 0, o_count = 0, l_count = 0,
      h_count = 0, vd_count = 0, e_count = 0;
  // Positions start at 1, so key 0 of the order is not used by a walk that begins at the first
  // line.
  int next_position = 1;
};
