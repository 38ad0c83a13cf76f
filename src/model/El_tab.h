// One text of a register-table descriptor.
#pragma once

#include <utility>

#include "platform/rtl/text.h"

class el_tab {
 public:
  el_tab() = default;
  explicit el_tab(AnsiString text) : text(std::move(text)) {}

  const AnsiString& get_text() const { return text; }

 private:
  AnsiString text;
};
