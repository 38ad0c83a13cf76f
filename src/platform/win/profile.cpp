#include "platform/win/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/sysutils.h"

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// The file's lines without their ends (CR LF, LF or CR); nothing when it exists but cannot be read.
std::optional<std::vector<std::string>> read_lines(const char* file, bool* missing) {
  *missing = false;
  const int fd = ::open(rtl::os_path(file).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *missing = errno == ENOENT;
    return std::nullopt;
  }
  std::string content;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    content.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return rtl::split_lines(content);
}

// "[name]" (a missing "]" closes at the line end): the name.
std::optional<std::string_view> section_of(std::string_view line) {
  line = trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  return trim(line.substr(0, line.find(']')));
}

struct KeyLine {
  std::string_view key, value;
};
std::optional<KeyLine> key_of(std::string_view line) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyLine{trim(line.substr(0, eq)), trim(line.substr(eq + 1))};
}

// Where a key stands in the file: the first such key in a section of that name, or failing that the
// line after which a new key of the first such section goes.
struct Place {
  std::optional<std::size_t> key_line;
  std::optional<std::size_t> section_end;  // the section's header or last key line
};
Place find(const std::vector<std::string>& lines, std::string_view section, std::string_view key) {
  Place place;
  bool inside = false, in_first = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (const auto name = section_of(lines[i])) {
      inside = same_name(*name, section);
      in_first = inside && !place.section_end;
      if (in_first) place.section_end = i;
      continue;
    }
    if (!inside) continue;
    const auto k = key_of(lines[i]);
    if (!k) continue;
    if (same_name(k->key, key)) {
      place.key_line = i;
      return place;
    }
    if (in_first) place.section_end = i;
  }
  return place;
}

// Blanks around a value are not part of it, so a value that begins or ends with
// one (a centred header line) is written in double quotes, and a pair of
// matching quotes around a value read is dropped, as the Windows functions do.
std::string unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

std::string quote_if_needed(std::string_view value) {
  if (value.empty()) return {};
  const bool blank_edge = is_blank(value.front()) || is_blank(value.back());
  const bool quoted =
      value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
  if (!blank_edge && !quoted) return std::string(value);
  return "\"" + std::string(value) + "\"";
}

std::optional<std::string> lookup(const char* section, const char* key, const char* file) {
  if (!section || !key || !file) return std::nullopt;
  bool missing;
  const auto lines = read_lines(file, &missing);
  if (!lines) return std::nullopt;
  const Place place = find(*lines, trim(section), trim(key));
  if (!place.key_line) return std::nullopt;
  return unquote(key_of((*lines)[*place.key_line])->value);
}

// Writes the whole file next to the old one and renames it over it: a crash leaves the old file or
// the new one, never half of either.
bool replace_file(const char* file, const std::vector<std::string>& lines) {
  std::string target = rtl::os_path(file);
  mode_t mode;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
    // Through a symbolic link the file it names is replaced, not the link.
    if (char* real = ::realpath(target.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  std::string temp = target + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  std::string content;
  for (const std::string& line : lines) content += line + "\r\n";
  bool ok = ::fchmod(fd, mode) == 0;
  for (std::size_t done = 0; ok && done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool has_line_break(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

unsigned GetPrivateProfileString(const char* section, const char* key, const char* default_value, char* out,
                                 unsigned size, const char* file) {
  if (!out || size == 0) return 0;
  std::string value;
  if (auto found = lookup(section, key, file)) {
    value = std::move(*found);
  } else if (default_value) {
    std::string_view d = default_value;
    while (!d.empty() && d.back() == ' ') d.remove_suffix(1);  // as Windows does with defaults
    value = d;
  }
  const auto n = static_cast<unsigned>(std::min<std::size_t>(value.size(), size - 1));
  std::memcpy(out, value.data(), n);
  out[n] = '\0';
  return n;
}

unsigned GetPrivateProfileInt(const char* section, const char* key, int default_value, const char* file) {
  const auto value = lookup(section, key, file);
  if (!value || value->empty()) return static_cast<unsigned>(default_value);
  std::size_t i = 0;
  const bool negative = (*value)[0] == '-';
  if ((*value)[0] == '-' || (*value)[0] == '+') ++i;
  std::uint32_t n = 0;  // wraps on overflow, as the Windows function does
  for (; i < value->size() && (*value)[i] >= '0' && (*value)[i] <= '9'; ++i)
    n = n * 10u + static_cast<std::uint32_t>((*value)[i] - '0');
  return negative ? 0u - n : n;
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
  if (!section || !key || !value || !file) return false;
  const std::string_view s = trim(section), k = trim(key);
  // A line break would split the entry and let a value forge sections and keys of its own.
  if (has_line_break(s) || has_line_break(k) || has_line_break(value)) return false;
  if (s.find(']') != std::string_view::npos || k.find('=') != std::string_view::npos || k.empty()) return false;

  bool missing;
  auto read = read_lines(file, &missing);
  if (!read && !missing) return false;  // an unreadable file is left alone
  std::vector<std::string> lines = read ? std::move(*read) : std::vector<std::string>{};

  const Place place = find(lines, s, k);
  if (place.key_line) {
    std::string& line = lines[*place.key_line];
    line = std::string(key_of(line)->key) + "=" + quote_if_needed(value);
  } else if (place.section_end) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*place.section_end) + 1,
                 std::string(k) + "=" + quote_if_needed(value));
  } else {
    lines.push_back("[" + std::string(s) + "]");
    lines.push_back(std::string(k) + "=" + quote_if_needed(value));
  }
  return replace_file(file, lines);
}

TIniFile::TIniFile(AnsiString file_name) : file_name_(std::move(file_name)) {}

AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& ident,
                                const AnsiString& default_value) const {
  // A missing key gives the default as it stands (a centred header line keeps
  // its blanks); a stored value arrives as a 2048-character buffer holds it.
  auto found = lookup(section.c_str(), ident.c_str(), file_name_.c_str());
  if (!found) return default_value;
  constexpr std::size_t max_length = 2047;
  if (found->size() > max_length) found->resize(max_length);
  return *found;
}

int TIniFile::ReadInteger(const AnsiString& section, const AnsiString& ident, int default_value) const {
  AnsiString text = ReadString(section, ident, "");
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text = "$" + text.substr(2);
  return StrToIntDef(text, default_value);
}

bool TIniFile::ReadBool(const AnsiString& section, const AnsiString& ident, bool default_value) const {
  return ReadInteger(section, ident, default_value ? 1 : 0) != 0;
}

void TIniFile::WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) {
  if (!WritePrivateProfileString(section.c_str(), ident.c_str(), value.c_str(), file_name_.c_str()))
    throw EIniFileException("Unable to write to " + file_name_);
}

void TIniFile::WriteInteger(const AnsiString& section, const AnsiString& ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

void TIniFile::WriteBool(const AnsiString& section, const AnsiString& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}
