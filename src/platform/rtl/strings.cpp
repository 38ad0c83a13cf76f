/*
 * Keeps lines of bytes in one vector and calls a virtual hook after each change, so a subclass
 * sees the new state. Index checks come first and throw before the list is touched. Loading goes
 * through Clear and Add, so a mirroring subclass follows it line by line; saving writes straight
 * from the vector.
 */
#include "platform/rtl/strings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

namespace {

[[noreturn]] void out_of_bounds(int index) {
  throw ERangeError("List index out of bounds (" + std::to_string(index) + ")");
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Built right after the failed call, before anything else can change errno.
EFileError file_error(const char* what, const std::string& path) {
  const int error = errno;
  return EFileError(
      AnsiString(what) + " \"" + rtl::shown_path(path) + "\": " + rtl::utf8_to_cp1251(std::strerror(error)), error);
}

}  // namespace

int TStrings::Add(const AnsiString& line) {
  lines_.push_back(line);
  const int index = Count() - 1;
  inserted(index);
  return index;
}

void TStrings::Insert(int index, const AnsiString& line) {
  // An index equal to Count() passes here and appends, while Delete, Strings and SetString stop at
  // Count() - 1.
  if (index < 0 || index > Count()) out_of_bounds(index);
  lines_.insert(lines_.begin() + index, line);
  inserted(index);
}

void TStrings::Delete(int index) {
  if (index < 0 || index >= Count()) out_of_bounds(index);
  lines_.erase(lines_.begin() + index);
  // After the last line is removed, this index equals Count(), so the hook must not read the line
  // back.
  deleted(index);
}

void TStrings::Clear() {
  lines_.clear();
  cleared();
}

const AnsiString& TStrings::Strings(int index) const {
  if (index < 0 || index >= Count()) out_of_bounds(index);
  return lines_[static_cast<std::size_t>(index)];
}

void TStrings::SetString(int index, const AnsiString& line) {
  if (index < 0 || index >= Count()) out_of_bounds(index);
  lines_[static_cast<std::size_t>(index)] = line;
  changed(index);
}

int TStrings::IndexOf(const AnsiString& line) const {
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i] == line) return static_cast<int>(i);
  return -1;
}

void TStrings::SaveToFile(const std::string& path) const {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) throw file_error("Cannot create file", path);
  // An empty line writes zero bytes, which equals its size, so it passes the check and leaves just
  // its CR LF.
  for (const AnsiString& line : lines_)
    if (std::fwrite(line.data(), 1, line.size(), f.get()) != line.size() || std::fwrite("\r\n", 1, 2, f.get()) != 2)
      throw file_error("Cannot write file", path);
  // A full disk often shows only when the buffer is flushed.
  if (std::fclose(f.release()) != 0) throw file_error("Cannot write file", path);
}

void TStrings::LoadFromFile(const std::string& path) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) throw file_error("Cannot open file", path);
  std::string content;
  char chunk[65536];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) content.append(chunk, n);
  // fread gives 0 both at the end and on an error; only ferror tells them apart.
  if (std::ferror(f.get())) throw file_error("Cannot read file", path);

  // Read in full before the list changes, so a failed read loses nothing.
  std::vector<AnsiString> lines = rtl::split_lines(content);
  Clear();
  for (const AnsiString& line : lines) Add(line);
}

namespace rtl {
std::vector<AnsiString> split_lines(const std::string& content) {
  std::vector<AnsiString> lines;
  std::size_t start = 0;
  // "a\r\n\r\nb" gives "a", "" and "b", with start moving 0, 3, 5. After a final line end start
  // equals the size, so no extra empty line is added.
  while (start < content.size()) {
    const std::size_t end = content.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(content.substr(start));
      break;
    }
    lines.push_back(content.substr(start, end - start));
    // The bound is tested before the byte after CR is read, as CR may be the last one.
    start = end + (content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}
}  // namespace rtl
