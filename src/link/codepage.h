// The register's 7-bit code page and the base64 decoding of its journal replies.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Indexed by a Windows-1251 byte: the register's byte.
extern const std::array<std::uint8_t, 256> cp1251_to_device;
// Indexed by a register byte 0x00..0x7F: the Windows-1251 byte.
extern const std::array<std::uint8_t, 128> device_to_cp1251;

// A reply byte outside the register's code page (0x80 and above) is kept as a
// blank when an R reply is translated: the register never sends one, and a
// blank keeps the line's width without inventing a letter.
std::uint8_t translate_from_device(std::uint8_t byte);

// The standard alphabet of RFC 4648, built once at start.
extern const std::string base64_alphabet;

// Decodes up to the first '=' or the first character outside the alphabet; an
// unfinished last group yields the bytes it completes. Never fails.
std::string base64_decode(std::string_view text);
