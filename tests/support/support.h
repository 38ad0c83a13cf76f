// Small helpers shared by the test suites.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

// "0A 52 36" for a byte run, to make failed comparisons readable.
std::string hex(const Bytes& bytes);
// Parses "0A 52 36" (blanks optional) into bytes.
Bytes from_hex(std::string_view text);
Bytes bytes_of(std::string_view text);

}  // namespace test_support
