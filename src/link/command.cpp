/*
 * Builds command texts and refuses those over the length limit, so a caller that gets a text can
 * frame it without checking its size.
 */
#include "link/command.h"

#include <cstdint>

#include "link/codepage.h"

std::optional<std::string> fb_command_text(char letter, const char* data, int translate) {
  std::string text{letter, ';'};
  if (data != nullptr) text += data;
  if (text.size() > max_fb_command_length) return std::nullopt;
  if (translate != 0) {
    // One byte becomes one byte, so the length checked above still holds.
    for (char& c : text) c = static_cast<char>(cp1251_to_device[static_cast<std::uint8_t>(c)]);
  }
  return text;
}

std::optional<std::string> r_command_text(int table, int row) {
  std::string text = "R" + std::to_string(table) + ";" + std::to_string(row) + ";";
  if (text.size() > max_r_command_length) return std::nullopt;
  return text;
}
