// A register reply of any bytes decodes without reading or writing out of bounds.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "link/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string out = base64_decode(text);
  if (out.size() > size * 3 / 4 + 3) std::abort();
  return 0;
}
