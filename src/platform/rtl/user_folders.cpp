#include "platform/rtl/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
    buffer.resize(buffer.size() * 2);
  // Without any home the current folder stands in, as it does for error.log.
  return found && found->pw_dir && *found->pw_dir ? found->pw_dir : ".";
}

std::string base_folder(rtl::UserFolder kind) {
  const bool config = kind == rtl::UserFolder::config;
  // A relative value is not meant for us: the rules say to ignore it.
  if (const char* value = std::getenv(config ? "XDG_CONFIG_HOME" : "XDG_STATE_HOME"); value && value[0] == '/')
    return value;
  return home_folder() + (config ? "/.config" : "/.local/state");
}

bool is_folder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Each missing folder of the path, from the top down, gets mode 0700 whatever
// the umask; folders that exist keep theirs.
void make_folders(const std::string& path) {
  if (is_folder(path)) return;
  for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string folder = path.substr(0, end);
    if (::mkdir(folder.c_str(), 0700) == 0) ::chmod(folder.c_str(), 0700);
    if (end == std::string::npos) return;
  }
}

}  // namespace

namespace rtl {

std::string user_folder(UserFolder kind, std::string_view program) {
  std::string base = base_folder(kind);
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string folder = base + "/" + std::string(program);
  make_folders(folder);
  return folder + "/";
}

}  // namespace rtl
