// File-system helpers that stand in for Windows habits: names compare without regard to case,
// wildcards match ignoring case, and a name we did not list ourselves is resolved in its folder
// whatever its letter case on disk.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
// are left out. Symbolic links are reported as what they point to; entries that are neither
// folders nor regular files are left out. Empty on any error.
std::vector<DirEntry> ListDirectory(const std::string& folder, const std::string& pattern,
                                    bool include_dirs);
// The same, telling a folder that cannot be listed (false, *error = the system's reason) from an
// empty one.
bool ListDirectory(const std::string& folder, const std::string& pattern, bool include_dirs,
                   std::vector<DirEntry>* entries, std::string* error);

// Opens like ::open(path, flags | O_CLOEXEC) but never waits on a FIFO or a device: the open is
// non-blocking. The descriptor stays so, which changes nothing for a regular file; the caller
// checks what kind of file it got (fstat) and refuses anything else.
int OpenNoWait(const std::string& path, int flags);
// Opens a regular file for reading without waiting; -1 with errno set when it cannot be opened,
// and with errno ENODEV when the name is a FIFO, device, socket or folder.
int OpenRegularFile(const std::string& path);

// The size of a regular file, or nullopt when it cannot be had.
std::optional<int64_t> FileSizeOf(const std::string& path);
std::optional<std::time_t> ModifiedTimeOf(const std::string& path);

// Joins a folder and a name with "/", without doubling it.
std::string JoinPath(const std::string& folder, const std::string& name);
std::string ParentOf(const std::string& path);
// The folder of the running program's file; "" when the system does not say.
std::string ProgramFolder();
std::string BaseNameOf(const std::string& path);
std::string ToUpperAscii(std::string text);
std::string ToLowerAscii(std::string text);
// Compares names the way Windows does, by FoldCase.
bool EqualsIgnoreCase(const std::string& a, const std::string& b);

// The names of one folder, listed once and looked up without regard to case (FoldCase). Names sit
// in one buffer and the index is a sorted array of hashes built on the first lookup: a folder of
// tens of thousands of names costs a few allocations and one sort, not several per name.
class FolderIndex {
 public:
  // Lists folder; false, with *error, when it cannot be listed.
  bool Load(const std::string& folder, std::string* error);
  size_t size() const { return starts_.size(); }
  // Name i as on disk; a NUL follows it in memory, so data() is a C string.
  std::string_view name(size_t i) const {
    const size_t end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : names_.size() - 1;
    return std::string_view(names_).substr(starts_[i], end - starts_[i]);
  }
  // The name as on disk for name in any letter case; empty when there is none.
  std::string_view Find(std::string_view name);

 private:
  std::string names_;                                   // every name followed by a NUL
  std::vector<uint32_t> starts_;                        // where each name begins in names_
  std::vector<std::pair<uint64_t, uint32_t>> by_hash_;  // FoldedHash, index into starts_
  bool indexed_ = false;
};

// Resolves names in folders without regard to case. A folder it has an index for (given by Adopt,
// or made on the first miss) answers from the index without touching the disk; otherwise the name
// as written is tried first and the folder is listed only when that fails, at most once per folder
// for the life of the object: keep one for one operation over many files.
class CaseInsensitiveResolver {
 public:
  // The path as it is on disk, or "" when no entry of that name exists in any letter case.
  std::string Resolve(const std::string& path);
  // Uses a listing of folder made elsewhere.
  void Adopt(const std::string& folder, FolderIndex listing);
  bool HasIndex(const std::string& folder) const { return folders_.count(folder) > 0; }

 private:
  std::unordered_map<std::string, FolderIndex> folders_;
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

// Deletes the plain files of folder (not subfolders, never following a link out of it) but the one
// named keep; errors are ignored.
void DeletePlainFiles(const std::string& folder, const std::string& keep = "");

}  // namespace brisken::platform
