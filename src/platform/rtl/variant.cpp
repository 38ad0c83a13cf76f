/*
 * Converts the held UTF-8 text to Windows-1251 on each read and, for a number, tries two decimal
 * separators in turn; Null throws before any conversion.
 */
#include "platform/rtl/variant.h"

#include "platform/rtl/exceptions.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/sysutils.h"

namespace {
[[noreturn]] void cannot_convert(const char* from, const char* to) {
  throw EVariantTypeCastError(AnsiString("Could not convert variant of type (") + from + ") into type (" + to + ")");
}
}  // namespace

AnsiString Variant::to_text() const {
  if (!text_) cannot_convert("Null", "String");
  return rtl::utf8_to_cp1251(*text_);
}

float Variant::to_single() const {
  if (!text_) cannot_convert("Null", "Single");
  const AnsiString text = rtl::utf8_to_cp1251(*text_);
  // The user's settings, not the program's DecimalSeparator, come first.
  const auto& user = rtl::detail::user_numeric_locale();
  // With "," in the locale and "." in DecimalSeparator, "1,5" succeeds here and "1.5" on the
  // second try.
  if (const auto v = rtl::detail::read_single(text, user.decimal_point)) return *v;
  if (const auto v = rtl::detail::read_single(text, std::string_view(&DecimalSeparator, 1))) return *v;
  cannot_convert("String", "Single");
}
