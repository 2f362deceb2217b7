// One server per data folder. The lock is held on the folder itself, which cannot be removed while
// it holds the store, and goes with the process however it ends.
#pragma once

#include <string>

namespace dataup {

// The descriptor that holds the lock (kept open for the life of the process), or -1 with *error
// naming the process that holds it.
int LockDataFolder(const std::string& dir, std::string* error);

}  // namespace dataup
