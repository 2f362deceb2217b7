// What keeps the module loaded: its live objects and the server locks its clients hold. It may
// unload when both are 0.
#pragma once

#include <atomic>

namespace pellam {

std::atomic<int>& LiveObjects();
std::atomic<int>& ServerLocks();

}  // namespace pellam
