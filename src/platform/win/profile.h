// INI files with the rules of the Windows private-profile functions: sections
// and keys compared without regard to case, blanks around names and values
// ignored, lines written with CR LF, other lines kept as they are.
#pragma once

#include "platform/rtl/text.h"

// Copies at most size - 1 characters of the value (or of the default) and a
// NUL into out; returns the number of characters copied.
unsigned GetPrivateProfileString(const char* section, const char* key, const char* default_value, char* out,
                                 unsigned size, const char* file);
// The value's leading decimal number, or the default when the key is missing.
unsigned GetPrivateProfileInt(const char* section, const char* key, int default_value, const char* file);
// Creates the file, the section and the key when missing, replaces the value in place otherwise.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

class TIniFile {
 public:
  explicit TIniFile(AnsiString file_name);
  AnsiString ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& default_value) const;
  int ReadInteger(const AnsiString& section, const AnsiString& ident, int default_value) const;
  bool ReadBool(const AnsiString& section, const AnsiString& ident, bool default_value) const;
  void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value);
  void WriteInteger(const AnsiString& section, const AnsiString& ident, int value);
  void WriteBool(const AnsiString& section, const AnsiString& ident, bool value);
  const AnsiString& FileName() const { return file_name_; }

 private:
  AnsiString file_name_;
};
