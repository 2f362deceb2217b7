#include "core/ems/mie_files.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/config/file_helpers.h"
#include "core/ems/ems_messages.h"
#include "core/ems/file_reads.h"
#include "core/ems/member_names.h"
#include "platform/files.h"
#include "platform/fs.h"

namespace brisken::ems {
namespace {

constexpr char kMieEnding[] = ".mie";
// How long SaveMIEFile waits for the clock to offer a free name before it gives up.
constexpr int kMaxNameWaits = 500;
constexpr int kNameWaitMicros = 10000;  // one step of the name

std::string Replace(std::string text, const std::string& from, char to) {
  for (char& c : text) {
    if (from.find(c) != std::string::npos) c = to;
  }
  return text;
}

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos;
}

bool StartsWithIgnoreCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         platform::EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Writes data into a new hidden file in folder and puts it on the disk; *path gets its name.
bool WriteHidden(const std::string& folder, const std::string& data, std::string* path,
                 std::string* reason) {
  std::unique_ptr<platform::OutputFile> file =
      platform::OutputFile::CreateHidden(folder, "download.mie", path, reason);
  if (!file) return false;
  bool ok = file->Write(data, reason) && file->Flush(reason);
  ok = file->Close(reason) && ok;
  if (!ok) platform::RemoveFile(*path);
  return ok;
}

}  // namespace

bool LocateMIEFile(const std::string& retrieval_folder, const std::string& claim_number,
                   std::string* path) {
  path->clear();
  std::string last8 =
      claim_number.size() > 8 ? claim_number.substr(claim_number.size() - 8) : claim_number;
  std::string first_choice = Replace(config::Trim(last8), "-", '_') + kMieEnding;
  if (!config::FolderExists(retrieval_folder)) return false;

  if (IsPlainName(first_choice)) {
    platform::CaseInsensitiveResolver resolver;
    std::string found =
        ResolveExistingFile(resolver, platform::JoinPath(retrieval_folder, first_choice));
    if (!found.empty()) {
      *path = found;
      return true;
    }
  }

  // The claim is matched as literal text: a "*" or "?" in it is no wildcard.
  std::string prefix = Replace(claim_number, "- ", '_');
  if (!IsPlainName(prefix + kMieEnding)) return false;
  std::vector<std::string> matches;
  for (const platform::DirEntry& e : platform::ListDirectory(retrieval_folder, "*.mie", false)) {
    if (e.name.size() >= prefix.size() + 4 && StartsWithIgnoreCase(e.name, prefix)) {
      matches.push_back(e.name);
    }
  }
  if (matches.empty()) return false;
  *path = platform::JoinPath(retrieval_folder, *std::min_element(matches.begin(), matches.end()));
  return true;
}

bool SaveMIEFile(platform::Env* env, const std::string& delivery_folder, const std::string& data,
                 std::string* path, std::string* message) {
  message->clear();
  // The file is whole and on the disk before it gets a name an importer looks for.
  std::string staged, reason;
  if (!WriteHidden(delivery_folder, data, &staged, &reason)) {
    *message = msg::kCannotSaveMiePrefix + reason + ")";
    return false;
  }
  reason = "no free file name";
  for (int attempt = 0; attempt < kMaxNameWaits; ++attempt) {
    double hundredths = std::nearbyint(static_cast<double>(env->SecondsSinceMidnight()) * 100);
    std::string candidate = platform::JoinPath(
        delivery_folder, std::to_string(static_cast<long long>(hundredths)) + kMieEnding);
    bool taken = platform::NameTaken(candidate);
    // Another process may take the same name between the look and the rename: it is never
    // replaced.
    if (!taken && platform::RenameNoReplace(staged, candidate, &taken, &reason)) {
      platform::FlushFolder(delivery_folder);
      *path = candidate;
      return true;
    }
    if (!taken) break;
    env->SleepForMicroseconds(kNameWaitMicros);
  }
  platform::RemoveFile(staged);
  *message = msg::kCannotSaveMiePrefix + reason + ")";
  return false;
}

}  // namespace brisken::ems
