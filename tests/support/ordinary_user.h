// Running a piece of a test as an ordinary user, whom file modes bind: the
// tests run as root here, and root reads and writes whatever the modes say.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace test_support {

// The user and group the dropped work runs as (nobody).
inline constexpr uid_t ordinary_uid = 65534;
inline constexpr gid_t ordinary_gid = 65534;

// Whether as_ordinary_user needs to drop privileges (the tests run as root).
bool running_as_root();

// Runs `work` and returns its result. As root it runs in a child process
// that has dropped to ordinary_uid and ordinary_gid with no supplementary
// groups; otherwise, the user being ordinary already, in this process. Work
// reports through its result only (a child's failed expectations are lost)
// and must not throw. Nothing when the child could not drop its privileges
// or did not return.
std::optional<int> as_ordinary_user(const std::function<int()>& work);
// The same for work that reports a text (a message the window showed).
std::optional<std::string> as_ordinary_user_text(const std::function<std::string()>& work);

}  // namespace test_support
