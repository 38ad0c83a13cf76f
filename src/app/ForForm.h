// A register command as the command-test interface would present it: its
// code, its name and the prompts of its input and output values.
#pragma once

#include <array>

#include "platform/rtl/text.h"

class ForForm {
 public:
  int code = 0;
  AnsiString name;
  int input_count = 0;   // 0 to 5
  int output_count = 0;  // 0 to 5
  std::array<AnsiString, 5> input_prompts;
  std::array<AnsiString, 5> output_labels;
};
