#include "platform/win/profile.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/sleep.h"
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

// A descriptor closed on leaving its scope, without changing errno: a failure's cause survives the
// clean-up.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ < 0) return;
    const int error = errno;
    ::close(fd_);
    errno = error;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now and tells whether the close succeeded (a full disk may show only here).
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

// The rest of an open file; nothing when a read fails.
std::optional<std::string> read_all(int fd) {
  std::string content;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return content;
    content.append(chunk, static_cast<std::size_t>(n));
  }
}

// The file's lines without their ends (CR LF, LF or CR); nothing when it is missing or cannot be read.
std::optional<std::vector<std::string>> read_lines(const char* file) {
  const Fd fd(::open(file, O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  const auto content = read_all(fd.get());
  if (!content) return std::nullopt;
  return rtl::split_lines(*content);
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
  const auto lines = read_lines(file);
  if (!lines) return std::nullopt;
  const Place place = find(*lines, trim(section), trim(key));
  if (!place.key_line) return std::nullopt;
  return unquote(key_of((*lines)[*place.key_line])->value);
}

// The file that a write rewrites: the path itself, or the file that a symbolic link at the path names
// (the link stays a link). Nothing, with errno set, for what cannot be rewritten in place, as the
// Windows function fails there too: a dangling link (ENOENT), a directory (EISDIR), a device, pipe or
// socket (EPERM), or a path that cannot be looked at.
std::optional<std::string> write_target(std::string path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return path;  // a new file
    return std::nullopt;
  }
  if (S_ISLNK(st.st_mode)) {
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    path = real;
    std::free(real);
  }
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EPERM;
    return std::nullopt;
  }
  return path;
}

// Writers of ours hold a file's lock for milliseconds; one held longer is a
// stuck program's or a tool's, and the window that asked for the write must
// not freeze for it: the write waits this long, then fails with EWOULDBLOCK.
// The pauses between tries are short, because a writer that goes on writing
// leaves the lock free only between its writes.
constexpr unsigned lock_wait_ms = 2000;
constexpr unsigned lock_poll_ms = 1;

// Takes the exclusive lock (flock, which also keeps threads apart) on the open
// file, pausing while another holds it until `waited` reaches the bound.
bool lock_exclusive(int fd, unsigned& waited) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || waited >= lock_wait_ms) return false;
    Sleep(lock_poll_ms);
    waited += lock_poll_ms;
  }
}

// The file at target opened for reading and writing under an exclusive lock,
// created empty when missing. Opening it for writing is the test of whether
// the user may write it. Writers take turns on this lock from before they read
// the file until their new text is in place; a writer that waited meanwhile
// may hold the lock of a file that a renamed copy has replaced, and tries again
// with the one at the path. `created` tells that this call made the file.
Fd open_locked(const std::string& target, bool& created) {
  unsigned waited = 0;  // over all attempts: the bound is the write's
  for (int attempt = 0; attempt < 1000; ++attempt) {
    created = false;
    constexpr int flags = O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    Fd fd(::open(target.c_str(), flags));
    if (!fd && errno == ENOENT) {
      // Of two writers that find no file, one creates it and the other then opens that one.
      fd = Fd(::open(target.c_str(), flags | O_CREAT | O_EXCL, 0666));
      if (!fd && errno == EEXIST) continue;
      created = static_cast<bool>(fd);
    }
    if (!fd) return fd;
    if (!lock_exclusive(fd.get(), waited)) return Fd();
    struct stat held, now;
    if (::fstat(fd.get(), &held) != 0) return Fd();
    if (!S_ISREG(held.st_mode)) {
      errno = EPERM;
      return Fd();
    }
    if (::lstat(target.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) return fd;
  }
  errno = EBUSY;
  return Fd();
}

bool write_all_at_start(int fd, std::string_view text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

enum class Copy { replaced, failed, cannot_keep_the_file };

// Writes the whole file next to the old one, with the old one's owner, group
// and mode, and renames it over it: a crash leaves the old file or the new
// one, never half of either. A copy that would not keep all three (a file of
// another owner, or of a group that the writer is not in) is not made.
Copy replace_file(const std::string& target, const struct stat& old, std::string_view text) {
  std::string temp = target + ".XXXXXX";
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) return Copy::failed;
  const auto discard = [&temp](Copy result) {
    const int error = errno;
    ::unlink(temp.c_str());
    errno = error;
    return result;
  };
  // Only root may give a file away; the check of what the copy got covers
  // the rest (a group the writer is not in, a set-group-ID bit dropped).
  struct stat copy {};
  if ((::fchown(fd.get(), old.st_uid, old.st_gid) != 0 && errno != EPERM) ||
      ::fchmod(fd.get(), old.st_mode & 07777) != 0 || ::fstat(fd.get(), &copy) != 0)
    return discard(Copy::failed);
  if (copy.st_uid != old.st_uid || copy.st_gid != old.st_gid || (copy.st_mode & 07777) != (old.st_mode & 07777))
    return discard(Copy::cannot_keep_the_file);
  bool ok = write_all_at_start(fd.get(), text) && ::fsync(fd.get()) == 0;
  ok = fd.close() && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  return ok ? Copy::replaced : discard(Copy::failed);
}

// SIGHUP, SIGTERM and SIGINT (a logout, a shutdown, ^C) held back while a file
// is rewritten in place, and delivered once it is whole. Blocking them in this
// thread is not enough where other threads run (Qt's): a signal whose default
// ends the process is caught for the time, in every thread, and raised again
// afterwards, so that it still ends the process, only later. The program's
// own handlers and ignored signals are left as they are.
constexpr std::array<int, 3> held_signals = {SIGHUP, SIGTERM, SIGINT};
std::mutex held_mutex;
int held_count = 0;  // holders in all threads: the first installs, the last restores
std::array<struct sigaction, held_signals.size()> held_saved;
volatile std::sig_atomic_t held_caught[held_signals.size()];

void note_held_signal(int signal) {
  for (std::size_t i = 0; i < held_signals.size(); ++i)
    if (held_signals[i] == signal) held_caught[i] = 1;
}

class HeldSignals {
 public:
  HeldSignals() {
    {
      const std::lock_guard<std::mutex> guard(held_mutex);
      if (held_count++ == 0) {
        for (std::size_t i = 0; i < held_signals.size(); ++i) {
          ::sigaction(held_signals[i], nullptr, &held_saved[i]);
          if ((held_saved[i].sa_flags & SA_SIGINFO) || held_saved[i].sa_handler != SIG_DFL) continue;
          struct sigaction catcher {};
          catcher.sa_handler = note_held_signal;
          catcher.sa_flags = SA_RESTART;
          ::sigfillset(&catcher.sa_mask);
          ::sigaction(held_signals[i], &catcher, nullptr);
        }
      }
    }
    sigset_t set;
    ::sigemptyset(&set);
    for (const int signal : held_signals) ::sigaddset(&set, signal);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_mask_);
  }
  ~HeldSignals() {
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);  // what came meanwhile arrives now
    std::array<bool, held_signals.size()> again{};
    {
      const std::lock_guard<std::mutex> guard(held_mutex);
      if (--held_count == 0) {
        for (std::size_t i = 0; i < held_signals.size(); ++i) {
          ::sigaction(held_signals[i], &held_saved[i], nullptr);
          again[i] = held_caught[i] != 0;
          held_caught[i] = 0;
        }
      }
    }
    for (std::size_t i = 0; i < held_signals.size(); ++i)
      if (again[i]) ::raise(held_signals[i]);
    errno = error;
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t old_mask_;
};

// Writes the new text over the old one in the same file, which so keeps its
// inode, its links, owner, group and mode. The room is reserved first, so that
// a full disk fails the write before a byte of it changes; should a write fail
// all the same (a quota, a copy-on-write file system), the old text goes back.
bool write_in_place(int fd, std::string_view old_text, std::string_view text) {
  const HeldSignals held;
  if (text.size() > old_text.size()) {
    int r;
    while ((r = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(text.size()))) != 0 && errno == EINTR) {
    }
    // A file system that cannot reserve (EOPNOTSUPP) is written unreserved.
    if (r != 0 && errno != EOPNOTSUPP && errno != ENOSYS) return false;
  }
  if (write_all_at_start(fd, text) && ::ftruncate(fd, static_cast<off_t>(text.size())) == 0 && ::fsync(fd) == 0)
    return true;
  const int error = errno;
  if (write_all_at_start(fd, old_text)) ::ftruncate(fd, static_cast<off_t>(old_text.size()));
  ::fsync(fd);
  errno = error;
  return false;
}

// The renamed copy where it keeps all that the file has; in place, under the
// lock still held, where the copy would lose the owner, group or mode, or split
// the file from its other names.
bool rewrite(const std::string& target, int fd, const struct stat& old, std::string_view old_text,
             std::string_view text) {
  if (old.st_nlink > 1) return write_in_place(fd, old_text, text);
  switch (replace_file(target, old, text)) {
    case Copy::replaced:
      return true;
    case Copy::failed:
      return false;
    case Copy::cannot_keep_the_file:
      break;
  }
  return write_in_place(fd, old_text, text);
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
  errno = EINVAL;
  if (!section || !key || !value || !file) return false;
  const std::string_view s = trim(section), k = trim(key);
  // A line break would split the entry and let a value forge sections and keys of its own.
  if (has_line_break(s) || has_line_break(k) || has_line_break(value)) return false;
  if (s.find(']') != std::string_view::npos || k.find('=') != std::string_view::npos || k.empty()) return false;

  const auto target = write_target(file);
  if (!target) return false;
  bool created;
  const Fd locked = open_locked(*target, created);
  if (!locked) return false;  // an unreadable or read-only file is left alone
  struct stat old;
  const auto content = ::fstat(locked.get(), &old) == 0 ? read_all(locked.get()) : std::nullopt;
  if (!content) return false;
  std::vector<std::string> lines = rtl::split_lines(*content);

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
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  if (rewrite(*target, locked.get(), old, *content, text)) return true;
  if (created) {  // the empty file this call made goes again
    const int error = errno;
    ::unlink(target->c_str());
    errno = error;
  }
  return false;
}

TIniFile::TIniFile(std::string file_name) : file_name_(std::move(file_name)) {}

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
    throw EIniFileException("Unable to write to " + rtl::shown_path(file_name_), errno);
}

void TIniFile::WriteInteger(const AnsiString& section, const AnsiString& ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

void TIniFile::WriteBool(const AnsiString& section, const AnsiString& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}
