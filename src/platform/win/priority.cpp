/*
 * Raises a thread's priority for a scope and pins memory pages, each undone by its owning object.
 * Both keep what they need for the undoing, and a failed attempt leaves nothing to undo.
 */
#include "platform/win/priority.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

// The strongest nice boost; only a privileged process gets it.
constexpr int boosted_nice = -20;

int nice_of(int tid, bool& known) {
  // -1 is also a valid nice value, so only errno, cleared beforehand, tells a failure.
  errno = 0;
  const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  known = errno == 0;
  return value;
}

}  // namespace

PriorityBoost::PriorityBoost() : tid_(static_cast<int>(gettid())) {
  saved_ = nice_of(tid_, known_);
  if (known_) setpriority(PRIO_PROCESS, static_cast<id_t>(tid_), boosted_nice);
}

PriorityBoost::~PriorityBoost() {
  // Uses the stored thread id, so the thread that was boosted is the one restored.
  if (known_) setpriority(PRIO_PROCESS, static_cast<id_t>(tid_), saved_);
}

int thread_nice() {
  bool known = false;
  return nice_of(static_cast<int>(gettid()), known);
}

bool LockedRange::lock(const void* begin, const void* end) {
  unlock();
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // With 4096-byte pages, 5000 to 9000 becomes 4096 to 12288, two pages.
  const auto first = reinterpret_cast<std::uintptr_t>(begin) / page * page;
  const auto last = (reinterpret_cast<std::uintptr_t>(end) + page - 1) / page * page;
  if (last <= first) return false;
  if (mlock(reinterpret_cast<const void*>(first), last - first) != 0) return false;
  start_ = reinterpret_cast<const void*>(first);
  size_ = last - first;
  return true;
}

void LockedRange::unlock() {
  if (size_ == 0) return;
  munlock(start_, size_);
  start_ = nullptr;
  size_ = 0;
}
