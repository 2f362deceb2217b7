#include "core/config/session.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/config/file_helpers.h"
#include "core/process_state.h"
#include "platform/file_lock.h"
#include "platform/fs.h"

namespace brisken::config {
namespace {

using platform::ExclusiveFile;

constexpr int kClaimAttempts = 4;
constexpr float kRetryPause = 0.5f;

bool EnsureFolder(const std::string& path) {
  if (FolderExists(path)) return true;
  ::mkdir(path.c_str(), 0755);
  return FolderExists(path);
}

// Creates the counter file holding 1. Errors are left for the caller's existence check.
void CreateMasterFile(const std::string& master) {
  std::string error;
  if (auto file = ExclusiveFile::Open(master, ExclusiveFile::Mode::kCreateOrOpenForWrite, &error)) {
    const uint8_t one[2] = {1, 0};
    file->WriteAt(0, one, sizeof one);
  }
}

// Takes the slot in the counter file and leaves the next one; nullopt when the file stays locked
// or cannot be read or written.
std::optional<int> ClaimSlot(platform::Env* env, const std::string& master) {
  for (int attempt = 1;; ++attempt) {
    std::string error;
    auto file = ExclusiveFile::Open(master, ExclusiveFile::Mode::kReadWrite, &error);
    if (!file) {
      if (attempt >= kClaimAttempts) return std::nullopt;
      Pause(env, kRetryPause);
      continue;
    }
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
}

}  // namespace

bool OpenSession(ProcessState& state) {
  state.session_folder.clear();
  state.initialised = false;

  const int id = state.temp_file_location < 0 ? kInternetCacheFolder : state.temp_file_location;
  // The shell call fills a NUL-terminated buffer of 256 characters.
  std::string buffer = state.env->ShellFolderPath(id).substr(0, 255) + '\0';
  const std::string base = TrimAtNull(buffer);
  if (!base.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(base, ec);  // a fresh profile may lack e.g. ~/.cache
  }

  const std::string client = base + "/" + kClientFolderName;
  if (!EnsureFolder(client)) {
    state.command_status = "Cannot create session path";
    return false;
  }

  const std::string master = client + "/" + kMasterFileName;
  if (!FileExists(master)) {
    CreateMasterFile(master);
    if (!FileExists(master)) {
      state.command_status = "Cannot create master file";
      return false;
    }
  }

  std::optional<int> slot = ClaimSlot(state.env, master);
  if (!slot) return false;

  // A damaged counter may hold any 16-bit value; the folder name carries it as it is, so a slot
  // outside 1..8 still names one folder under the client folder and nothing else.
  const std::string session = client + "/" + kSessionFolderPrefix + std::to_string(*slot);
  if (!EnsureFolder(session)) {
    state.command_status = "Cannot create session path";
    return false;
  }
  platform::DeletePlainFiles(session);
  state.session_folder = session;
  return true;
}

}  // namespace brisken::config
