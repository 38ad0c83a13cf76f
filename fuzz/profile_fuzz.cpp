// Any file content is read as an INI file without a crash, and a value read
// back after a write is the value written.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  char path[] = "/tmp/profile_fuzz_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    unlink(path);
    return 0;
  }
  close(fd);

  char out[10];
  GetPrivateProfileString("Communication", "Port", "", out, sizeof out, path);
  if (std::strlen(out) > 9) std::abort();
  GetPrivateProfileInt("LogFile", "Log", 0, path);
  // Section and key names taken from the input itself reach the lookup too.
  const std::string head(reinterpret_cast<const char*>(data), size < 8 ? size : 8);
  char big[300];
  GetPrivateProfileString(head.c_str(), head.c_str(), "x", big, sizeof big, path);

  if (WritePrivateProfileString("Communication", "Speed", "9600", path)) {
    GetPrivateProfileString("Communication", "Speed", "", out, sizeof out, path);
    if (std::strcmp(out, "9600") != 0) std::abort();
  }
  unlink(path);
  return 0;
}
