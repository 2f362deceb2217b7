#include "core/config/session.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/config/file_helpers.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/fs.h"

namespace brisken::config {
namespace {

using platform::ExclusiveFile;

bool EnsureFolder(const std::string& path) {
  return FolderExists(path) || (platform::MakeFolder(path) && FolderExists(path));
}

// The counter is held only for a read-advance-write of two bytes, so a process that finds it
// locked polls often rather than sleeping half a second between tries: with fixed pauses, processes
// started together meet again at every retry and most of them give up.
constexpr float kLockWaitSeconds = 1.5f;
constexpr int kLockPollMicros = 2000;

// Opens the counter with exclusive access, waiting up to kLockWaitSeconds while another process
// holds it; events are processed meanwhile.
std::unique_ptr<ExclusiveFile> OpenLocked(platform::Env* env, const std::string& path,
                                          ExclusiveFile::Mode mode) {
  const float start = env->SecondsSinceMidnight();
  for (;;) {
    std::string error;
    if (auto file = env->OpenExclusive(path, mode, &error)) return file;
    const float now = env->SecondsSinceMidnight();
    if (now < start || now > start + kLockWaitSeconds) return nullptr;
    env->ProcessPendingEvents();
    env->SleepForMicroseconds(kLockPollMicros);
  }
}

const uint8_t kFirstSlot[2] = {1, 0};
constexpr int kPoolSlots = 8;
// How far past the pool a process looks for a free slot before it gives up.
constexpr int kMaxExtraSlots = 10000;

// Makes the counter file hold 1. A new file appears whole (written aside, then linked into place),
// so a process starting at the same moment never sees it empty. Where the file system has no hard
// links the file is created exclusively and filled under its lock instead; a process that finds
// it still empty fills it under the same lock, with the same value. Errors are left for the
// caller's existence check.
void CreateMasterFile(platform::Env* env, const std::string& master) {
  const std::string aside = master + ".new" + std::to_string(env->ProcessId());
  bool linked = false;
  if (auto file = env->OpenExclusive(aside, ExclusiveFile::Mode::kCreateOrOpenForWrite, nullptr)) {
    bool written = file->WriteAt(0, kFirstSlot, sizeof kFirstSlot);
    file.reset();
    linked = written && env->HardLink(aside, master);
  }
  platform::RemoveFile(aside);
  if (!linked) {
    if (auto file = env->OpenExclusive(master, ExclusiveFile::Mode::kCreateNew, nullptr))
      file->WriteAt(0, kFirstSlot, sizeof kFirstSlot);
  }
  if (FileExists(master)) return;
  if (auto file = OpenLocked(env, master, ExclusiveFile::Mode::kReadWrite)) {
    uint8_t probe;
    if (file->ReadAt(0, &probe, 1) == 0) file->WriteAt(0, kFirstSlot, sizeof kFirstSlot);
  }
}

// Takes the slot in the counter file and leaves the next one; nullopt when the file stays locked
// or cannot be read or written.
std::optional<int> ClaimSlot(platform::Env* env, const std::string& master) {
  auto file = OpenLocked(env, master, ExclusiveFile::Mode::kReadWrite);
  if (!file) return std::nullopt;
  // A file cut short reads as zero bytes past its end, as a binary read past the end does.
  uint8_t raw[2] = {0, 0};
  if (file->ReadAt(0, raw, sizeof raw) < 0) return std::nullopt;
  const int16_t slot = static_cast<int16_t>(raw[0] | (raw[1] << 8));
  const int16_t next = slot >= 8 ? 1 : static_cast<int16_t>(slot + 1);
  const uint8_t out[2] = {static_cast<uint8_t>(next & 0xFF),
                          static_cast<uint8_t>((next >> 8) & 0xFF)};
  if (!file->WriteAt(0, out, sizeof out)) return std::nullopt;
  return slot;
}

std::string SlotFolder(const std::string& client, int slot) {
  // A damaged counter may hold any 16-bit value; the folder name carries it as it is, so a slot
  // outside 1..8 still names one folder under the client folder and nothing else.
  return client + "/" + kSessionFolderPrefix + std::to_string(slot);
}

// Locks slot's folder for this process: nullptr when another process (or another session of this
// one) holds it. *folder gets the slot's folder, or "" when it could not be made.
std::shared_ptr<platform::ExclusiveFile> LockSlot(platform::Env* env, const std::string& client,
                                                  int slot, std::string* folder) {
  *folder = SlotFolder(client, slot);
  if (!EnsureFolder(*folder)) {
    folder->clear();
    return nullptr;
  }
  return env->OpenExclusive(platform::JoinPath(*folder, kSessionLockName),
                            ExclusiveFile::Mode::kCreateOrOpenForWrite, nullptr);
}

enum class SlotResult { kTaken, kCounterFailed, kNoFolder };

// Takes slots in turn from the counter until one is free; when all eight are held, the first
// free slot past eight. *folder and *lock get the slot's folder and its lock.
SlotResult TakeFreeSlot(platform::Env* env, const std::string& client, std::string* folder,
                        std::shared_ptr<platform::ExclusiveFile>* lock) {
  const std::string master = client + "/" + kMasterFileName;
  for (int turn = 0; turn < kPoolSlots; ++turn) {
    std::optional<int> slot = ClaimSlot(env, master);
    if (!slot) return SlotResult::kCounterFailed;
    *lock = LockSlot(env, client, *slot, folder);
    if (*lock) return SlotResult::kTaken;
    if (folder->empty()) return SlotResult::kNoFolder;
  }
  for (int slot = kPoolSlots + 1; slot < kPoolSlots + kMaxExtraSlots; ++slot) {
    *lock = LockSlot(env, client, slot, folder);
    if (*lock) return SlotResult::kTaken;
    if (folder->empty()) return SlotResult::kNoFolder;
  }
  return SlotResult::kNoFolder;
}

}  // namespace

bool OpenSession(platform::Env* env, int32_t temp_file_location, std::string* folder,
                 std::shared_ptr<platform::ExclusiveFile>* lock, std::string* error) {
  folder->clear();

  const int id = temp_file_location < 0 ? kInternetCacheFolder : temp_file_location;
  // The shell call fills a NUL-terminated buffer of 256 characters.
  std::string buffer = env->ShellFolderPath(id).substr(0, 255) + '\0';
  const std::string base = TrimAtNull(buffer);
  if (!base.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(base, ec);  // a fresh profile may lack e.g. ~/.cache
  }

  const std::string client = base + "/" + kClientFolderName;
  if (!EnsureFolder(client)) {
    *error = "Cannot create session path";
    return false;
  }

  const std::string master = client + "/" + kMasterFileName;
  if (!FileExists(master)) {
    CreateMasterFile(env, master);
    if (!FileExists(master)) {
      *error = "Cannot create master file";
      return false;
    }
  }

  // The slot this process held until now is let go; a transfer still running keeps it.
  lock->reset();
  std::string session;
  switch (TakeFreeSlot(env, client, &session, lock)) {
    case SlotResult::kTaken:
      break;
    case SlotResult::kCounterFailed:
      return false;
    case SlotResult::kNoFolder:
      *error = "Cannot create session path";
      return false;
  }
  platform::DeletePlainFiles(session, kSessionLockName);
  *folder = session;
  return true;
}

}  // namespace brisken::config
