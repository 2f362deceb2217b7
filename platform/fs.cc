#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/text_encoding.h"

namespace brisken::platform {

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  // Iterative match with one backtrack point for the last '*'.
  size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool ListDirectory(const std::string& folder, const std::string& pattern, bool include_dirs,
                   std::vector<DirEntry>* entries, std::string* error) {
  entries->clear();
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) {
    *error = folder + ": " + std::strerror(errno);
    return false;
  }
  for (;;) {
    errno = 0;
    dirent* d = ::readdir(dir);
    if (d == nullptr) break;
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    if (!WildcardMatch(pattern, name)) continue;
    struct stat st {};
    if (::stat(JoinPath(folder, name).c_str(), &st) != 0) continue;
    bool is_dir = S_ISDIR(st.st_mode);
    if (is_dir && !include_dirs) continue;
    if (!is_dir && !S_ISREG(st.st_mode)) continue;
    entries->push_back({name, is_dir, static_cast<int64_t>(st.st_size), st.st_mtime});
  }
  const int err = errno;
  ::closedir(dir);
  if (err != 0) {
    *error = folder + ": " + std::strerror(err);
    return false;
  }
  return true;
}

std::vector<DirEntry> ListDirectory(const std::string& folder, const std::string& pattern,
                                    bool include_dirs) {
  std::vector<DirEntry> entries;
  std::string error;
  if (!ListDirectory(folder, pattern, include_dirs, &entries, &error)) entries.clear();
  return entries;
}

int OpenNoWait(const std::string& path, int flags) {
  return ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

int OpenRegularFile(const std::string& path) {
  // Look before opening, so a device is never opened at all; the second look after the open
  // catches a name swapped for a FIFO in between (the open itself never waits).
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = ENODEV;
    return -1;
  }
  const int fd = OpenNoWait(path, O_RDONLY);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = S_ISREG(st.st_mode) ? errno : ENODEV;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

std::optional<int64_t> FileSizeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<int64_t>(st.st_size);
}

std::optional<std::time_t> ModifiedTimeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_mtime;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ToUpperAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string ToLowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
  return a == b || FoldCase(a) == FoldCase(b);
}

bool FolderIndex::Load(const std::string& folder, std::string* error) {
  names_.clear();
  starts_.clear();
  by_hash_.clear();
  indexed_ = false;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) {
    *error = folder + ": " + std::strerror(errno);
    return false;
  }
  // The folder's own size is about what its names take: grow the buffers once, not step by step.
  struct stat st {};
  if (::fstat(::dirfd(dir), &st) == 0 && st.st_size > 0) {
    const size_t guess = static_cast<size_t>(std::min<off_t>(st.st_size, off_t{64} << 20));
    names_.reserve(guess);
    starts_.reserve(guess / 16);
  }
  for (;;) {
    errno = 0;
    dirent* d = ::readdir(dir);
    if (d == nullptr) break;
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    starts_.push_back(static_cast<uint32_t>(names_.size()));
    names_.append(d->d_name);
    names_.push_back('\0');
  }
  const int err = errno;
  ::closedir(dir);
  if (err != 0) *error = folder + ": " + std::strerror(err);
  return err == 0;
}

std::string_view FolderIndex::Find(std::string_view wanted) {
  if (!indexed_) {
    by_hash_.reserve(size());
    for (size_t i = 0; i < size(); ++i)
      by_hash_.emplace_back(FoldedHash(name(i)), static_cast<uint32_t>(i));
    std::sort(by_hash_.begin(), by_hash_.end());
    indexed_ = true;
  }
  const uint64_t h = FoldedHash(wanted);
  auto it = std::lower_bound(by_hash_.begin(), by_hash_.end(), std::make_pair(h, uint32_t{0}));
  // Names equal but for case come in the order they were listed; the first is taken, as Windows
  // would never hold two.
  for (; it != by_hash_.end() && it->first == h; ++it) {
    const std::string_view candidate = name(it->second);
    if (candidate == wanted || FoldCase(candidate) == FoldCase(wanted)) return candidate;
  }
  return {};
}

void CaseInsensitiveResolver::Adopt(const std::string& folder, FolderIndex listing) {
  folders_.insert_or_assign(folder, std::move(listing));
}

std::string CaseInsensitiveResolver::Resolve(const std::string& path) {
  const std::string folder = ParentOf(path);
  auto it = folders_.find(folder);
  if (it == folders_.end()) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return path;
    FolderIndex index;
    std::string unused;
    index.Load(folder, &unused);  // an unreadable folder resolves nothing
    it = folders_.emplace(folder, std::move(index)).first;
  }
  const std::string_view name = it->second.Find(BaseNameOf(path));
  return name.empty() ? std::string() : JoinPath(folder, std::string(name));
}

ScopedFd::~ScopedFd() {
  if (fd_ >= 0) ::close(fd_);
}

void DeletePlainFiles(const std::string& folder, const std::string& keep) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* d = ::readdir(dir)) {
    if (!keep.empty() && EqualsIgnoreCase(d->d_name, keep)) continue;
    std::string full = JoinPath(folder, d->d_name);
    struct stat st {};
    // lstat: a link is removed as a link; what it points to is never touched.
    if (::lstat(full.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
      if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        // A link to a folder is a subfolder in the listing's eyes: keep it.
        if (::stat(full.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) continue;
      }
      ::unlink(full.c_str());
    }
  }
  ::closedir(dir);
}

std::string ProgramFolder() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  return ParentOf(std::string(path, static_cast<size_t>(n)));
}

}  // namespace brisken::platform
