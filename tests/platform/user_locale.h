// Compiles a locale of the system's locale sources into a private folder, so that tests can run under a
// user locale that the machine does not have installed.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

// Sets LOCPATH and LC_ALL for the rest of the test program; false when the locale cannot be built.
inline bool use_user_locale(const std::string& name, const std::string& source, const std::string& charmap) {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("rontavel-locale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
    return d;
  }();
  const auto target = dir / name;
  if (!std::filesystem::exists(target)) {
    const std::string command =
        "localedef -c -i " + source + " -f " + charmap + " '" + target.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(target)) return false;
  }
  ::setenv("LOCPATH", dir.c_str(), 1);
  ::setenv("LC_ALL", name.c_str(), 1);
  return true;
}

inline void use_c_locale() {
  ::setenv("LC_ALL", "C", 1);
}

}  // namespace test_support
