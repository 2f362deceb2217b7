/*
 * Holds two atomic counters, created at zero and shared by reference with callers.
 */
#include "httppost/module_counts.h"

namespace pellam {

std::atomic<int>& LiveObjects() {
  static std::atomic<int> count{0};
  return count;
}

std::atomic<int>& ServerLocks() {
  static std::atomic<int> count{0};
  return count;
}

}  // namespace pellam
