// Where the program keeps its files in the user's folders, and how it tells
// the user that one of them could not be written.
#pragma once

#include <string>

#include "platform/rtl/text.h"

// The paths are the file system's own bytes.
// In the user's configuration folder (~/.config/rontavel/): fpinit.ini, and
// the header settings file, named after the executable with ".ini".
std::string fpinit_path();
std::string header_settings_path();
// In the user's state folder (~/.local/state/rontavel/): the copy of the last
// request's XML.
std::string temp_xml_path();

// Why a file could not be written, for the user: the errno's text.
AnsiString write_failure_reason(int error);
// One box that names the file, says why it could not be written and what
// that means for the user's data (`consequence`).
void report_write_failure(const std::string& path, int error, const AnsiString& consequence);
