// Planned crashes for tests: a fault arms one named point for the request the calling thread is
// serving, and reaching that point ends the process with SIGKILL, as a power cut or the OOM killer
// would. Points, in the order a file request passes them:
//   received      the body has arrived whole, nothing is stored yet
//   half-written  an append has written half of its bytes (AppendToFile only)
//   written       the bytes are on disk, not yet recorded
//   renamed       a new file has its final name, not yet recorded (WriteFile only)
//   recorded      the store has recorded the request, the answer is not yet sent
#pragma once

#include <string>

namespace dataup {

bool IsCrashPoint(const std::string& point);
// Arms point for the calling thread until ArmCrash("").
void ArmCrash(const std::string& point);
bool CrashArmed(const char* point);
// Ends the process at once when point is armed.
void CrashPoint(const char* point);

}  // namespace dataup
