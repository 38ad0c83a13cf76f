/*
 * Empties the journal and widens its number ranges, where a first of 0 means nothing noted: noting
 * 7, 5 and 9 leaves 5 to 9.
 */
#include "model/journal.h"

void rq::clear() {
  current_index = 0;
  dats.clear();
  macs.clear();
}

void rq::reset_ranges() {
  first_receipt_no.set(0);
  first_z_no.set(0);
  last_receipt_no.set(0);
  last_z_no.set(0);
}

void rq::note(int_cell& first_cell, int_cell& last_cell, int number) {
  const int first = first_cell.get();
  const int last = last_cell.get();
  if (number < first || first == 0) {
    first_cell.set(number);
    if (last == 0) last_cell.set(number);
  } else if (number > last) {
    last_cell.set(number);
  }
}
