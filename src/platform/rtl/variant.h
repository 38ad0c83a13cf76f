// A value of an XML attribute or text: text, or Null for an empty one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/rtl/text.h"

class Variant {
 public:
  Variant() = default;  // Null
  explicit Variant(std::u16string_view text) : text_(rtl::utf16_to_utf8(text)) {}
  // Text as the XML component holds it.
  static Variant utf8(std::string_view text) {
    Variant v;
    v.text_.emplace(text);
    return v;
  }

  bool is_null() const { return !text_.has_value(); }
  // The text in Windows-1251; Null raises EVariantTypeCastError.
  AnsiString to_text() const;
  // The number read in the user's locale first, then as StrToSingle;
  // Null or a text neither accepts raises EVariantTypeCastError.
  float to_single() const;

 private:
  std::optional<std::string> text_;  // UTF-8
};

inline bool VarIsNull(const Variant& v) {
  return v.is_null();
}
