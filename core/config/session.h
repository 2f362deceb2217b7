// The session workspace: the per-process session folder, chosen from eight slots handed out in turn
// through the counter file "Master.dat". A slot belongs to one live process: the lock file in its
// folder is held open from OpenSession until the process ends or opens its next session, and a
// running transfer holds it on to its end. A held slot is skipped and never emptied; when all
// eight are held the process takes the first free slot past eight.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/env.h"

namespace brisken::config {

inline constexpr char kClientFolderName[] = "RuvoClient";
inline constexpr char kMasterFileName[] = "Master.dat";
inline constexpr char kSessionFolderPrefix[] = "IEUser";
inline constexpr char kSessionLockName[] = "Session.lock";
inline constexpr int kInternetCacheFolder = 32;

// Chooses, locks, creates and empties the session folder of the process under the shell folder
// temp_file_location names (-1: the internet cache). The folder and lock the process held are let
// go first; *folder and *lock get the new ones on success. On failure *error gets a reason where
// there is one.
bool OpenSession(platform::Env* env, int32_t temp_file_location, std::string* folder,
                 std::shared_ptr<platform::ExclusiveFile>* lock, std::string* error);

}  // namespace brisken::config
