/*
 * Walks folders to list, index or clear them, and supplies the open that does not wait and the
 * program's own folder. ListDirectory asks the system about each matching entry, while
 * FolderIndex::Load keeps only names and leaves hashing and sorting to the first Find.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fs.h"

namespace brisken::platform {

bool ListDirectory(const std::string& folder, const std::string& pattern, bool include_dirs,
                   std::vector<DirEntry>* entries, std::string* error) {
  entries->clear();
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) {
    *error = folder + ": " + std::strerror(errno);
    return false;
  }
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared on each pass because the stat below may have set it.
    errno = 0;
    dirent* d = ::readdir(dir);
    if (d == nullptr) break;
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    if (!WildcardMatch(pattern, name)) continue;
    struct stat st {};
    // An entry that vanished since readdir, or a link to nothing, is left out without failing the
    // listing.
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

int OpenNoWait(const std::string& path, int flags) {
  return ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

bool FolderIndex::Load(const std::string& folder, std::string* error) {
  names_.clear();
  starts_.clear();
  by_hash_.clear();
  // Makes the next Find build its hashes anew; old ones would point at the wrong names.
  indexed_ = false;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) {
    *error = folder + ": " + std::strerror(errno);
    return false;
  }
  // The folder's own size is about what its names take: grow the buffers once, not step by step.
  struct stat st {};
  if (::fstat(::dirfd(dir), &st) == 0 && st.st_size > 0) {
    // The cap is 64 MiB. A folder of 16384 bytes reserves that much for names and room for 1024
    // starts; both still grow when needed.
    const size_t guess = static_cast<size_t>(std::min<off_t>(st.st_size, off_t{64} << 20));
    names_.reserve(guess);
    starts_.reserve(guess / 16);
  }
  for (;;) {
    errno = 0;
    dirent* d = ::readdir(dir);
    if (d == nullptr) break;
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    // "ab" and "c" get starts 0 and 3; name(0) ends at 3 - 1 = 2, just before its NUL.
    starts_.push_back(static_cast<uint32_t>(names_.size()));
    names_.append(d->d_name);
    names_.push_back('\0');
  }
  const int err = errno;
  ::closedir(dir);
  if (err != 0) *error = folder + ": " + std::strerror(err);
  return err == 0;
}

void DeletePlainFiles(const std::string& folder, const std::string& keep) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* d = ::readdir(dir)) {
    // Case is ignored, so "State" survives when keep is "state".
    if (!keep.empty() && EqualsIgnoreCase(d->d_name, keep)) continue;
    std::string full = JoinPath(folder, d->d_name);
    struct stat st {};
    // lstat: a link is removed as a link; what it points to is never touched.
    if (::lstat(full.c_str(), &st) != 0) continue;
    // "." and ".." are folders, so this test spares them along with subfolders.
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
  // readlink writes no closing NUL, so n sets the string's length.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  return ParentOf(std::string(path, static_cast<size_t>(n)));
}

}  // namespace brisken::platform
