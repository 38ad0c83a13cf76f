// INI files with the rules of the Windows private-profile functions: sections
// and keys compared without regard to case, blanks around names and values
// ignored, lines written with CR LF, other lines kept as they are.
#pragma once

#include <string>

#include "platform/rtl/text.h"

// The first key of that name in the sections of that name counts (names compare without regard to
// the case of ASCII letters). A missing file, section or key, or a null section or key, gives the
// default (its trailing blanks dropped, as Windows does).

// Copies at most size - 1 characters of the value (or of the default) and a NUL into out; returns the
// number of characters copied. A size of 0 or a null out writes nothing.
unsigned GetPrivateProfileString(const char* section, const char* key, const char* default_value, char* out,
                                 unsigned size, const char* file);
// The value's leading decimal number (an optional sign, wrapping beyond 32 bits; 0 when it has no
// digits), or the default when the key is missing or its value empty.
unsigned GetPrivateProfileInt(const char* section, const char* key, int default_value, const char* file);
// Creates the file, the section and the key when missing (a new key goes after the section's last key),
// replaces the value in place otherwise. The new content is written to a temporary file beside the old
// one and renamed over it, with the old one's owner, group and mode; where that copy could not keep
// them (a file of another owner that the user may write), or the file has other hard links, the file
// itself is rewritten, so that it keeps its inode, links, owner, group and mode. A full disk or a
// signal (SIGHUP, SIGTERM, SIGINT, held back meanwhile) leaves the old text or the new one whole.
// Through a symbolic link the file it names is rewritten. Writers in parallel, in processes or
// threads, take turns under a lock on the file, so none loses another's key; a lock that another
// holds for more than two seconds fails the write (EWOULDBLOCK). False, with the file (and a link's
// target) untouched and errno set to the cause, when the file cannot be rewritten: one that the user
// may not read and write, a dangling link (ENOENT), a directory (EISDIR), a device, pipe or socket or
// a link to one (EPERM); or when a name or the value holds a line break (or the section a "]", the
// key a "=") that would forge entries (EINVAL). The file's path is the file system's own bytes.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

// Over the functions above. ReadString delivers at most 2047 characters; ReadInteger takes "0x" hex
// and gives the default for a text that is no integer; a failed write raises EIniFileException with
// the write's errno.
class TIniFile {
 public:
  explicit TIniFile(std::string file_name);  // the file system's own bytes
  AnsiString ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& default_value) const;
  int ReadInteger(const AnsiString& section, const AnsiString& ident, int default_value) const;
  bool ReadBool(const AnsiString& section, const AnsiString& ident, bool default_value) const;
  void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value);
  void WriteInteger(const AnsiString& section, const AnsiString& ident, int value);
  void WriteBool(const AnsiString& section, const AnsiString& ident, bool value);
  const std::string& FileName() const { return file_name_; }

 private:
  std::string file_name_;
};
