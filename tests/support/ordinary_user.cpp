/*
 * Runs a callable under the ordinary ids by forking when root, and brings its int back over a
 * pipe, with the child's exit status as a second check.
 */
#include "ordinary_user.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace test_support {

bool running_as_root() {
  return ::geteuid() == 0;
}

std::optional<int> as_ordinary_user(const std::function<int()>& work) {
  if (!running_as_root()) return work();
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(pipe_fds[0]);
    // Groups go before the user id: once the uid has left 0, the process may no longer change
    // them.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(ordinary_gid, ordinary_gid, ordinary_gid) != 0 ||
        ::setresuid(ordinary_uid, ordinary_uid, ordinary_uid) != 0)
      ::_exit(1);
    const int result = work();
    const bool sent = ::write(pipe_fds[1], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
    ::_exit(sent ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  // With the parent's own write end closed, a child that dies early shows as end of file here, not
  // as a read that hangs.
  int result = 0;
  const bool received = ::read(pipe_fds[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result);
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return result;
}

}  // namespace test_support
