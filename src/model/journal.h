// The parsed journal: its documents (DAT) and signatures (MAC) by document
// index, the index the walk is filling, and the receipt and Z-report number
// ranges noted so far.
#pragma once

#include <map>
#include <utility>

#include "model/receipt.h"
#include "model/values.h"
#include "model/zreport.h"
#include "platform/rtl/text.h"

// The TS element: the document's timestamp text, YYYYMMDDhhmmss.
class ts {
 public:
  AnsiString get_text() const { return text; }
  void set_text(AnsiString v) { text = std::move(v); }

 private:
  AnsiString text;
};

// The MAC element that closes a document.
class mac {
 public:
  void set_DI(float v) { DI = v; }
  void set_NT(float v) { NT = v; }

 private:
  float DI = 0;
  float NT = 0;
};

// One document: a receipt or a Z-report, always under key 0 of its map.
class dat {
 public:
  bool get_is_receipt() const { return is_receipt; }
  void set_is_receipt() { is_receipt = true; }
  void clear_is_receipt() { is_receipt = false; }
  AnsiString get_FN() const { return FN; }
  void set_FN(AnsiString v) { FN = std::move(v); }
  AnsiString get_TN() const { return TN; }
  void set_TN(AnsiString v) { TN = std::move(v); }
  AnsiString get_ZN() const { return ZN; }
  void set_ZN(AnsiString v) { ZN = std::move(v); }
  float get_DI() const { return DI; }
  void set_DI(float v) { DI = v; }
  void set_DT(float v) { DT = v; }
  void set_V(float v) { V = v; }

  ts& ts_record() { return timestamp; }
  check& check_at(int key) { return checks[key]; }
  zvit& zvit_at(int key) { return zvits[key]; }
  int get_check_index() const { return check_index; }
  int get_zvit_index() const { return zvit_index; }

 private:
  bool is_receipt = true;
  AnsiString FN;
  AnsiString TN;
  AnsiString ZN;
  float DI = 0;
  float DT = 0;
  float V = 0;
  ts timestamp;
  std::map<int, check> checks;
  std::map<int, zvit> zvits;
  int check_index = 0;
  int zvit_index = 0;
};

class rq {
 public:
  rq() {
    clear();
    reset_ranges();
  }

  void set_V(float v) { V = v; }
  dat& dat_at(int index) { return dats[index]; }
  mac& mac_at(int index) { return macs[index]; }
  int get_current_index() const { return current_index; }
  void set_current_index(int v) { current_index = v; }

  // Empties the documents; V and the number ranges stay.
  void clear();
  // Widen the range; a first of 0 counts as no number noted yet.
  void note_receipt_number(int number) { note(first_receipt_no, last_receipt_no, number); }
  void note_z_number(int number) { note(first_z_no, last_z_no, number); }
  void reset_ranges();

 private:
  static void note(int_cell& first, int_cell& last, int number);

  float V = 0;
  std::map<int, dat> dats;
  std::map<int, mac> macs;
  int current_index = 0;

 public:
  int_cell first_receipt_no;
  int_cell last_receipt_no;
  int_cell first_z_no;
  int_cell last_z_no;
};
