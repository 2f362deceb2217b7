// The session workspace: the per-process session folder, chosen from eight slots handed out in turn
// through the counter file "Master.dat".
#pragma once

#include <string>

namespace brisken {
struct ProcessState;
}

namespace brisken::config {

inline constexpr char kClientFolderName[] = "RuvoClient";
inline constexpr char kMasterFileName[] = "Master.dat";
inline constexpr char kSessionFolderPrefix[] = "IEUser";
inline constexpr int kInternetCacheFolder = 32;

// Chooses, creates and empties the session folder of the process. Sets state.session_folder on
// success; on failure leaves a reason in state.command_status where there is one.
bool OpenSession(ProcessState& state);

}  // namespace brisken::config
