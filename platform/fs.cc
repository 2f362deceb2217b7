#include "platform/fs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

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

std::vector<DirEntry> ListDirectory(const std::string& folder, const std::string& pattern,
                                    bool include_dirs) {
  std::vector<DirEntry> entries;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return entries;
  while (dirent* d = ::readdir(dir)) {
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    if (!WildcardMatch(pattern, name)) continue;
    struct stat st {};
    if (::stat(JoinPath(folder, name).c_str(), &st) != 0) continue;
    bool is_dir = S_ISDIR(st.st_mode);
    if (is_dir && !include_dirs) continue;
    if (!is_dir && !S_ISREG(st.st_mode)) continue;
    entries.push_back({name, is_dir, static_cast<int64_t>(st.st_size), st.st_mtime});
  }
  ::closedir(dir);
  return entries;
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
  return a.size() == b.size() && ToUpperAscii(a) == ToUpperAscii(b);
}

std::string CaseInsensitiveResolver::Resolve(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return path;
  const std::string folder = ParentOf(path);
  const std::string name = BaseNameOf(path);
  for (const std::string& candidate : {ToUpperAscii(name), ToLowerAscii(name)}) {
    std::string full = JoinPath(folder, candidate);
    if (::lstat(full.c_str(), &st) == 0) return full;
  }
  auto it = listed_.find(folder);
  if (it == listed_.end()) {
    std::map<std::string, std::string> names;
    if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
      while (dirent* d = ::readdir(dir)) names.emplace(ToUpperAscii(d->d_name), d->d_name);
      ::closedir(dir);
    }
    it = listed_.emplace(folder, std::move(names)).first;
  }
  auto hit = it->second.find(ToUpperAscii(name));
  return hit == it->second.end() ? std::string() : JoinPath(folder, hit->second);
}

ScopedFd::~ScopedFd() {
  if (fd_ >= 0) ::close(fd_);
}

void DeletePlainFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* d = ::readdir(dir)) {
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

}  // namespace brisken::platform
