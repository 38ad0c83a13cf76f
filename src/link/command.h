// The command texts and argument checks that the serial and the USB link share.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The frame area holds 200 bytes: LF, the text, CR and the two CRC bytes.
inline constexpr std::size_t max_fb_command_length = 196;
inline constexpr std::size_t max_r_command_length = 19;

inline bool valid_mode(int mode) {
  return mode == 0 || mode == 1;
}
inline bool valid_device(int device) {
  return device >= 1 && device <= 99;
}

// "<letter>;" and the caller's data, through the register's code page when
// translate is not 0; nothing when the text would not fit the frame area.
std::optional<std::string> fb_command_text(char letter, const char* data, int translate);
// "R<table>;<row>;"; nothing when too long for the register.
std::optional<std::string> r_command_text(int table, int row);
