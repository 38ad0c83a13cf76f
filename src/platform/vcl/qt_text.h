// Inside the layer only: system text to and from Qt strings.
#pragma once

#include <QString>
#include <string_view>

#include "platform/rtl/text.h"

namespace vcl {

inline QString to_qt(std::string_view text) {
  const WideString wide = rtl::cp1251_to_utf16(text);
  return QString(reinterpret_cast<const QChar*>(wide.data()), static_cast<qsizetype>(wide.size()));
}

inline AnsiString from_qt(const QString& text) {
  return rtl::utf16_to_cp1251(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

}  // namespace vcl
