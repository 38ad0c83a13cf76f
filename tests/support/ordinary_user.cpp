/*
 * Runs work without root's rights: directly when the process is not root, otherwise in a forked
 * child that first drops its groups and ids. The child sends the result through a pipe, and the
 * parent returns it once the child has exited with 0. What forked work changes in memory stays in
 * the child, so results must travel in the return value.
 */
#include "ordinary_user.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace test_support {

namespace {

// Runs work in a child that has dropped its privileges; the child hands its
// result back through a pipe as bytes.
std::optional<std::string> in_dropped_child(const std::function<std::string()>& work) {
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
    // Groups and gid go before the uid, since after setresuid the process may no longer change
    // them.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(ordinary_gid, ordinary_gid, ordinary_gid) != 0 ||
        ::setresuid(ordinary_uid, ordinary_uid, ordinary_uid) != 0)
      ::_exit(1);
    const std::string result = work();
    std::size_t sent = 0;
    while (sent < result.size()) {
      const ssize_t n = ::write(pipe_fds[1], result.data() + sent, result.size() - sent);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ::_exit(1);
      sent += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string result;
  char buffer[4096];
  // Reading to the end comes before waitpid: a child with more output than the pipe holds would
  // otherwise block in write and never exit.
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Bytes from a child that failed midway are dropped.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return result;
}

}  // namespace

bool running_as_root() {
  return ::geteuid() == 0;
}

std::optional<int> as_ordinary_user(const std::function<int()>& work) {
  if (!running_as_root()) return work();
  const auto bytes = in_dropped_child([&work] {
    const int result = work();
    return std::string(reinterpret_cast<const char*>(&result), sizeof result);
  });
  if (!bytes || bytes->size() != sizeof(int)) return std::nullopt;
  int result = 0;
  std::memcpy(&result, bytes->data(), sizeof result);
  return result;
}

std::optional<std::string> as_ordinary_user_text(const std::function<std::string()>& work) {
  if (!running_as_root()) return work();
  return in_dropped_child(work);
}

}  // namespace test_support
