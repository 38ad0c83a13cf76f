// A value of an XML attribute or text: wide text, or Null for an empty one.
#pragma once

#include <optional>
#include <utility>

#include "platform/rtl/text.h"

class Variant {
 public:
  Variant() = default;  // Null
  explicit Variant(WideString text) : text_(std::move(text)) {}

  bool is_null() const { return !text_.has_value(); }
  // The text in Windows-1251; Null raises EVariantTypeCastError.
  AnsiString to_text() const;
  // The number read in the user's locale first, then as StrToSingle;
  // Null or a text neither accepts raises EVariantTypeCastError.
  float to_single() const;

 private:
  std::optional<WideString> text_;
};

inline bool VarIsNull(const Variant& v) {
  return v.is_null();
}
