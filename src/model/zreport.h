// The records of one Z-report (the Z element of a document) and its lines:
// tax lines TXS, payment lines M (read as Z_M), cash lines IO and receipt
// counts NC, each kind with a counter and a flag saying it was met.
#pragma once

#include <map>
#include <utility>

#include "platform/rtl/text.h"

// A TXS line: one tax group.
class vid_tax {
 public:
  AnsiString get_TX() const { return TX; }
  void set_TX(AnsiString v) { TX = std::move(v); }
  AnsiString get_TS() const { return TS; }
  void set_TS(AnsiString v) { TS = std::move(v); }
  float get_TXPR() const { return TXPR; }
  void set_TXPR(float v) { TXPR = v; }
  float get_TXI() const { return TXI; }
  void set_TXI(float v) { TXI = v; }
  float get_TXO() const { return TXO; }
  void set_TXO(float v) { TXO = v; }
  float get_DTPR() const { return DTPR; }
  void set_DTPR(float v) { DTPR = v; }
  float get_DTI() const { return DTI; }
  void set_DTI(float v) { DTI = v; }
  float get_DTO() const { return DTO; }
  void set_DTO(float v) { DTO = v; }
  void set_TXTY(float v) { TXTY = v; }
  void set_TXAL(float v) { TXAL = v; }
  float get_SMI() const { return SMI; }
  void set_SMI(float v) { SMI = v; }
  float get_SMO() const { return SMO; }
  void set_SMO(float v) { SMO = v; }

 private:
  AnsiString TX;
  AnsiString TS;
  float TXPR = 0;
  float TXI = 0;
  float TXO = 0;
  float DTPR = 0;
  float DTI = 0;
  float DTO = 0;
  float TXTY = 0;
  float TXAL = 0;
  float SMI = 0;
  float SMO = 0;
};

// An M line inside a Z element: one payment form.
class vid_pay {
 public:
  void set_T(float v) { T = v; }
  AnsiString get_NM() const { return NM; }
  void set_NM(AnsiString v) { NM = std::move(v); }
  float get_SMI() const { return SMI; }
  void set_SMI(float v) { SMI = v; }
  float get_SMO() const { return SMO; }
  void set_SMO(float v) { SMO = v; }

 private:
  float T = 0;
  AnsiString NM;
  float SMI = 0;
  float SMO = 0;
};

// An IO line: cash deposited, withdrawn and in the drawer.
class vid_rotate {
 public:
  void set_T(float v) { T = v; }
  AnsiString get_NM() const { return NM; }
  void set_NM(AnsiString v) { NM = std::move(v); }
  float get_SMI() const { return SMI; }
  void set_SMI(float v) { SMI = v; }
  float get_SMO() const { return SMO; }
  void set_SMO(float v) { SMO = v; }
  float get_SMT() const { return SMT; }
  void set_SMT(float v) { SMT = v; }

 private:
  float T = 0;
  AnsiString NM;
  float SMI = 0;
  float SMO = 0;
  float SMT = 0;
};

// An NC record: the numbers of sales and return receipts.
class count_check {
 public:
  float get_NI() const { return NI; }
  void set_NI(float v) { NI = v; }
  float get_NO() const { return NO; }
  void set_NO(float v) { NO = v; }

 private:
  float NI = 0;
  float NO = 0;
};

class zvit {
 public:
  zvit() { reset_counters(); }

  float get_NO() const { return NO; }
  void set_NO(float v) { NO = v; }

  vid_tax& txs_at(int index) { return txs_lines[index]; }
  vid_pay& z_m_at(int index) { return z_m_lines[index]; }
  vid_rotate& io_at(int index) { return io_lines[index]; }
  count_check& nc_at(int index) { return nc_lines[index]; }

  int get_txs_count() const { return txs_count; }
  void set_txs_count(int v) { txs_count = v; }
  int get_z_m_count() const { return z_m_count; }
  void set_z_m_count(int v) { z_m_count = v; }
  int get_io_count() const { return io_count; }
  void set_io_count(int v) { io_count = v; }
  int get_nc_count() const { return nc_count; }
  void set_nc_count(int v) { nc_count = v; }

  bool get_has_txs() const { return has_txs; }
  void set_has_txs() { has_txs = true; }
  bool get_has_z_m() const { return has_z_m; }
  void set_has_z_m() { has_z_m = true; }
  bool get_has_io() const { return has_io; }
  void set_has_io() { has_io = true; }
  bool get_has_nc() const { return has_nc; }
  void set_has_nc() { has_nc = true; }

  void reset_counters() {
    txs_count = z_m_count = io_count = nc_count = 0;
    has_txs = has_z_m = has_io = has_nc = false;
  }

 private:
  float NO = 0;
  std::map<int, vid_tax> txs_lines;
  std::map<int, vid_pay> z_m_lines;
  std::map<int, vid_rotate> io_lines;
  std::map<int, count_check> nc_lines;
  int txs_count = 0, z_m_count = 0, io_count = 0, nc_count = 0;
  bool has_txs = false, has_z_m = false, has_io = false, has_nc = false;
};
