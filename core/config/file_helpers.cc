/*
 * Small path, text and timing helpers over the platform layer. FolderExists relies on FirstMatch
 * for paths with wildcards, and FirstMatch returns a bare name, not a path. Failure or absence
 * shows as false or an empty string rather than as an error.
 */
#include "core/config/file_helpers.h"

#include <cstdio>

#include "platform/file_io.h"
#include "platform/fs.h"
#include "platform/text_encoding.h"

namespace brisken::config {

bool FileExists(const std::string& path) {
  // A file of 0 bytes counts as absent.
  std::optional<int64_t> size = platform::FileSizeOf(path);
  return size.has_value() && *size > 0;
}

bool FolderExists(const std::string& path) {
  // A path ending in a wildcard is refused before matching, whatever it would match.
  if (path.empty() || path.back() == '?' || path.back() == '*') return false;
  if (path.find_first_of("*?") != std::string::npos) return !FirstMatch(path).empty();
  return platform::InfoOf(path).has_value();
}

std::string FirstMatch(const std::string& path) {
  if (path.empty()) return "";
  const bool pattern = path.find_first_of("*?") != std::string::npos;
  if (!pattern) {
    if (!platform::InfoOf(path)) return "";
    // A folder lists as itself: its own name, like a listing of the folder path does.
    return platform::BaseNameOf(path.back() == '/' ? path.substr(0, path.size() - 1) : path);
  }
  std::vector<platform::DirEntry> entries = platform::ListDirectory(
      platform::ParentOf(path), platform::BaseNameOf(path), /*include_dirs=*/true);
  // The system's listing order differs from one file system to the next; Windows lists by name
  // without regard to case, so the first match is the first in that order.
  const platform::DirEntry* first = nullptr;
  std::string first_key;
  for (const platform::DirEntry& e : entries) {
    std::string key = platform::FoldCase(e.name);
    // Names equal but for case are ordered by their exact bytes, so "A.txt" comes before "a.txt"
    // whatever order the listing had.
    if (first == nullptr || key < first_key || (key == first_key && e.name < first->name)) {
      // The pointer stays valid because entries is not changed after the listing.
      first = &e;
      first_key = std::move(key);
    }
  }
  return first == nullptr ? "" : first->name;
}

void Pause(platform::Env* env, float seconds, const std::function<void()>& pump_events) {
  const float start = env->SecondsSinceMidnight();
  for (;;) {
    const float now = env->SecondsSinceMidnight();
    // The clock restarts at midnight, so a reading below start ends the wait; otherwise start +
    // seconds might never be reached. A pause begun at 86399 for 5 seconds thus ends early.
    if (now < start || now > start + seconds) return;
    pump_events();
    env->SleepForMicroseconds(10000);
  }
}

// Text without a null gives "", not the text itself.
std::string TrimAtNull(const std::string& text) {
  size_t nul = text.find('\0');
  return nul == std::string::npos ? "" : text.substr(0, nul);
}

std::string FileNameOf(const std::string& path) {
  // The colon counts as a separator too: "C:a.txt" gives "a.txt", and a path ending in a separator
  // gives "".
  size_t sep = path.find_last_of(":\\/");
  if (sep == std::string::npos) return path;
  return path.substr(sep + 1, 9999);
}

std::string ExtensionOf(const std::string& path) {
  size_t dot = path.find_last_of('.');
  // The dot is kept: "x.tar.gz" gives ".gz".
  return dot == std::string::npos ? "" : path.substr(dot);
}

std::string NewGuidText(platform::Env* env) {
  platform::Guid g;
  if (!env->CreateGuid(&g)) return "";
  // The braced form has 32 hex digits, 4 hyphens and 2 braces: 38 characters and the terminator.
  char buf[39];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1,
                g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4],
                g.data4[5], g.data4[6], g.data4[7]);
  return buf;
}

std::string Trim(const std::string& text) {
  size_t b = text.find_first_not_of(" \t");
  // Blank text has no first character to start from, so it returns before b is used.
  if (b == std::string::npos) return "";
  size_t e = text.find_last_not_of(" \t");
  return text.substr(b, e - b + 1);
}

}  // namespace brisken::config
