#include "core/ems/mie_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "core/config/file_helpers.h"
#include "core/ems/ems_messages.h"
#include "core/ems/file_reads.h"
#include "core/ems/member_names.h"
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

bool NameTaken(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool WriteAll(int fd, const std::string& data, std::string* reason) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *reason = SystemError(errno);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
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
  std::string reason = "no free file name";
  for (int attempt = 0; attempt < kMaxNameWaits; ++attempt) {
    double hundredths = std::nearbyint(static_cast<double>(env->SecondsSinceMidnight()) * 100);
    std::string candidate = platform::JoinPath(
        delivery_folder, std::to_string(static_cast<long long>(hundredths)) + kMieEnding);
    if (NameTaken(candidate)) {
      env->SleepForMicroseconds(kNameWaitMicros);
      continue;
    }
    // O_EXCL: another process may take the same name between the test and the open.
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      reason = SystemError(errno);
      break;
    }
    bool written = WriteAll(fd, data, &reason);
    if (::close(fd) != 0 && written) {
      written = false;
      reason = SystemError(errno);
    }
    if (!written) {
      ::unlink(candidate.c_str());
      break;
    }
    *path = candidate;
    return true;
  }
  *message = msg::kCannotSaveMiePrefix + reason + ")";
  return false;
}

}  // namespace brisken::ems
