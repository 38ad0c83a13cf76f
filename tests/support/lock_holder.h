// A file lock that another process holds, as a backup tool or a second copy of
// the program stuck in a write would hold it.
#pragma once

#include <sys/types.h>

#include <string>

namespace test_support {

class LockHolder {
 public:
  // Returns once a child process holds flock's exclusive lock on the file
  // (which must exist), or has failed to take it (holding() is then false).
  explicit LockHolder(const std::string& path);
  // The child lets go of the lock and ends.
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool holding() const { return holding_; }

 private:
  pid_t child_ = -1;
  int release_ = -1;  // closing it tells the child to end
  bool holding_ = false;
};

}  // namespace test_support
