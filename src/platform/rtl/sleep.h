// Waiting goes through one replaceable sleeper so that tests observe delays
// instead of spending them.
#pragma once

#include <functional>

using Sleeper = std::function<void(unsigned milliseconds)>;

void Sleep(unsigned milliseconds);

namespace rtl {
// Installs a sleeper and returns the one it replaced; an empty one restores the real wait.
Sleeper set_sleeper(Sleeper sleeper);
}  // namespace rtl
