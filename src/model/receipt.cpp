/*
 * Zeroes and sums the eleven line counters and restarts positions at 1, leaving the stored lines
 * untouched.
 */
#include "model/receipt.h"

void check::reset_counters() {
  p_count = cp_count = d_count = s_count = m_count = i_count = o_count = l_count = h_count = vd_count = e_count = 0;
  next_position = 1;
}

int check::item_count() const {
  return p_count + cp_count + d_count + s_count + m_count + i_count + o_count + l_count + h_count + vd_count + e_count;
}
