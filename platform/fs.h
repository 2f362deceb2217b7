// File-system helpers that stand in for Windows habits: names compare without regard to case,
// wildcards match ignoring case, and a name we did not list ourselves is resolved in its folder
// whatever its letter case on disk.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brisken::platform {

struct DirEntry {
  std::string name;  // as on disk
  bool is_dir = false;
  int64_t size = 0;
  std::time_t mtime = 0;
};

// True when name matches pattern ('*' any run, '?' one character), ignoring ASCII case.
bool WildcardMatch(const std::string& pattern, const std::string& name);

// Entries of folder whose names match pattern, in the order the system lists them; "." and ".."
// are left out. Symbolic links are reported as what they point to. Empty on any error.
std::vector<DirEntry> ListDirectory(const std::string& folder, const std::string& pattern,
                                    bool include_dirs);

// The size of a regular file, or nullopt when it cannot be had.
std::optional<int64_t> FileSizeOf(const std::string& path);
std::optional<std::time_t> ModifiedTimeOf(const std::string& path);

// Joins a folder and a name with "/", without doubling it.
std::string JoinPath(const std::string& folder, const std::string& name);
std::string ParentOf(const std::string& path);
std::string BaseNameOf(const std::string& path);
std::string ToUpperAscii(std::string text);
std::string ToLowerAscii(std::string text);
bool EqualsIgnoreCase(const std::string& a, const std::string& b);

// Resolves names in folders without regard to case. Tries the name as written, then in upper and in
// lower case, and only then lists the folder, at most once per folder for the life of the object:
// keep one for one operation over many files.
class CaseInsensitiveResolver {
 public:
  // The path as it is on disk, or "" when no entry of that name exists in any letter case.
  std::string Resolve(const std::string& path);

 private:
  std::map<std::string, std::map<std::string, std::string>> listed_;  // folder -> upper -> name
};

// Closes a file descriptor when it goes out of scope; -1 holds nothing.
class ScopedFd {
 public:
  explicit ScopedFd(int fd = -1) : fd_(fd) {}
  ~ScopedFd();
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Deletes the plain files of folder (not subfolders, never following a link out of it); errors are
// ignored.
void DeletePlainFiles(const std::string& folder);

}  // namespace brisken::platform
