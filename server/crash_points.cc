/*
 * Keeps the armed point's name per thread, so that a request served by another thread passes the
 * same point unharmed.
 */
#include "server/crash_points.h"

#include <signal.h>

namespace dataup {
namespace {
thread_local std::string armed;
}

bool IsCrashPoint(const std::string& point) {
  return point == "received" || point == "half-written" || point == "written" ||
         point == "renamed" || point == "recorded";
}

void ArmCrash(const std::string& point) { armed = point; }

bool CrashArmed(const char* point) { return armed == point; }

void CrashPoint(const char* point) {
  if (CrashArmed(point)) ::raise(SIGKILL);
}

}  // namespace dataup
