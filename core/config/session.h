// The session workspace: the per-process session folder, chosen from eight slots handed out in turn
// through the counter file "Master.dat". A slot belongs to one live process: the lock file in its
// folder is held open from OpenSession until the process ends or opens its next session, and a
// running transfer holds it on to its end. A held slot is skipped and never emptied; when all
// eight are held the process takes the first free slot past eight.
#pragma once

#include <string>

namespace brisken {
struct ProcessState;
}

namespace brisken::config {

inline constexpr char kClientFolderName[] = "RuvoClient";
inline constexpr char kMasterFileName[] = "Master.dat";
inline constexpr char kSessionFolderPrefix[] = "IEUser";
inline constexpr char kSessionLockName[] = "Session.lock";
inline constexpr int kInternetCacheFolder = 32;

// Chooses, locks, creates and empties the session folder of the process. Sets state.session_folder
// and state.session_lock on success; on failure leaves a reason in state.command_status where
// there is one.
bool OpenSession(ProcessState& state);

}  // namespace brisken::config
