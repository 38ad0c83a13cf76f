// String lists. TStrings notifies its subclasses of every change so that a
// list box can mirror its items without copying them on every line.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/text.h"

class TStrings {
 public:
  virtual ~TStrings() = default;

  int Count() const { return static_cast<int>(lines_.size()); }
  int Add(const AnsiString& line);  // index of the new line
  void Insert(int index, const AnsiString& line);
  void Delete(int index);
  void Clear();
  // Index outside 0..Count-1 raises ERangeError.
  const AnsiString& Strings(int index) const;
  void SetString(int index, const AnsiString& line);
  int IndexOf(const AnsiString& line) const;  // exact bytes; -1 when absent
  const std::vector<AnsiString>& lines() const { return lines_; }

  // Every line followed by CR LF, bytes as they are; a failure raises EFileError.
  // The path is the file system's own bytes.
  void SaveToFile(const std::string& path) const;
  // Lines ended by CR LF, LF or CR; replaces the contents (a cleared, then one inserted per line),
  // but only once the whole file has been read: a failure raises EFileError and changes nothing.
  void LoadFromFile(const std::string& path);

 protected:
  // Each runs after its change, with the index the line now has (inserted, changed) or had (deleted).
  virtual void inserted(int /*index*/) {}
  virtual void deleted(int /*index*/) {}
  virtual void changed(int /*index*/) {}
  virtual void cleared() {}

 private:
  std::vector<AnsiString> lines_;
};

class TStringList : public TStrings {};

namespace rtl {
// The lines of a text ended by CR LF, LF or CR; a last line without an end counts.
std::vector<AnsiString> split_lines(const std::string& text);
}  // namespace rtl
