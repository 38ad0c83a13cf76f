/*
 * Forks a child that takes the lock and reports the outcome as one byte through one pipe, then
 * blocks on a second pipe until the destructor closes its write end.
 */
#include "lock_holder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace test_support {

LockHolder::LockHolder(const std::string& path) {
  int ready[2], release[2];
  if (::pipe(ready) != 0) return;
  if (::pipe(release) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  child_ = ::fork();
  if (child_ == 0) {
    // Only calls that are safe in the child of a process with threads.
    ::close(ready[0]);
    ::close(release[1]);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
    if (::write(ready[1], &held, 1) != 1) ::_exit(1);
    char none;
    // Nothing is ever written to this pipe: read returns 0 once the write end is closed, which
    // also happens when the parent dies.
    while (::read(release[0], &none, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_ = release[1];
  char held = 0;
  ssize_t n;
  while ((n = ::read(ready[0], &held, 1)) < 0 && errno == EINTR) {
  }
  ::close(ready[0]);
  // After a failed fork the read above meets end of file, so n is 0.
  holding_ = child_ > 0 && n == 1 && held == 1;
}

LockHolder::~LockHolder() {
  if (release_ >= 0) ::close(release_);
  if (child_ > 0) {
    int status;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace test_support
