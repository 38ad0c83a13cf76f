// A value with texts by key, part of a register-table descriptor.
#pragma once

#include <map>
#include <utility>

#include "model/El_tab.h"
#include "platform/rtl/text.h"

class t_base {
 public:
  t_base() = default;
  explicit t_base(int value) : value(value) {}

  // Inserts the key or replaces its text.
  void set_text(int key, AnsiString text) { texts[key] = el_tab(std::move(text)); }
  const std::map<int, el_tab>& get_texts() const { return texts; }

 private:
  int value = 0;
  std::map<int, el_tab> texts;
};
