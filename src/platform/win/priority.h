// Keeping a byte-timed exchange on time: a raised priority for the calling
// thread while it runs, and code locked in memory while a port is open.
// Both are best effort: failures (no privilege, no limit left) are ignored.
#pragma once

#include <cstddef>

// Raises the calling thread's scheduling priority for its lifetime and restores
// what it found. A nice boost only: never a real-time policy, which would starve
// the desktop and be inherited by every thread the caller starts.
class PriorityBoost {
 public:
  PriorityBoost();
  ~PriorityBoost();
  PriorityBoost(const PriorityBoost&) = delete;
  PriorityBoost& operator=(const PriorityBoost&) = delete;

 private:
  int tid_;
  int saved_ = 0;
  bool known_ = false;
};

// The calling thread's nice value.
int thread_nice();

// Locks [begin, end) rounded out to whole pages into memory, unlocking what an
// earlier lock of this object held; unlock() (and the destructor) release it.
class LockedRange {
 public:
  LockedRange() = default;
  ~LockedRange() { unlock(); }
  LockedRange(const LockedRange&) = delete;
  LockedRange& operator=(const LockedRange&) = delete;

  bool lock(const void* begin, const void* end);
  void unlock();
  bool locked() const { return size_ != 0; }

 private:
  const void* start_ = nullptr;
  std::size_t size_ = 0;
};
