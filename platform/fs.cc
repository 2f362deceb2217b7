/*
 * Matches, splits, joins and resolves names, and opens a file only after checking its kind.
 * Resolve splits a path, looks its last part up in the folder's index by folded hash, and joins
 * the spelling found on disk back on. An index is a snapshot: files created after the listing do
 * not show in it.
 */
#include "platform/fs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/file_io.h"
#include "platform/text_encoding.h"

namespace brisken::platform {

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  // Iterative match with one backtrack point for the last '*'.
  size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  auto same = [](char a, char b) {
    // tolower is undefined for negative values other than EOF, and a plain char can be negative
    // for bytes above 127.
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
      // Gives the last star one more character and tries again behind it. For "a*bc" and "abbc",
      // mark starts at 1; "c" fails on the second "b", so mark becomes 2 and "bc" matches the
      // rest.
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
  std::string error;
  // A listing that failed midway may have left some entries, which are dropped to keep the promise
  // of an empty result.
  if (!ListDirectory(folder, pattern, include_dirs, &entries, &error)) entries.clear();
  return entries;
}

int OpenRegularFile(const std::string& path) {
  // Look before opening, so a device is never opened at all; the second look after the open
  // catches a name swapped for a FIFO in between (the open itself never waits).
  const std::optional<FileInfo> before = InfoOf(path);
  if (!before) return -1;
  if (!before->is_regular) {
    errno = ENODEV;
    return -1;
  }
  const int fd = OpenForReading(path);
  if (fd < 0) return -1;
  const std::optional<FileInfo> after = InfoOfOpen(fd);
  if (!after || !after->is_regular) {
    // The error is saved before CloseFile can change errno. When fstat worked, errno says nothing
    // about the wrong kind, so ENODEV is used.
    const int err = after ? ENODEV : errno;
    CloseFile(fd);
    errno = err;
    return -1;
  }
  return fd;
}

std::optional<int64_t> FileSizeOf(const std::string& path) {
  const std::optional<FileInfo> info = InfoOf(path);
  if (!info || !info->is_regular) return std::nullopt;
  return info->size;
}

std::optional<std::time_t> ModifiedTimeOf(const std::string& path) {
  const std::optional<FileInfo> info = InfoOf(path);
  if (!info) return std::nullopt;
  return info->mtime;
}

namespace {

// Windows takes either slash between names; the program itself always joins with "/".
#ifdef _WIN32
constexpr char kSeparators[] = "/\\";
constexpr bool kDriveLetters = true;
#else
constexpr char kSeparators[] = "/";
constexpr bool kDriveLetters = false;
#endif

// The view ends before the array's closing NUL, so a NUL character does not count as a separator.
bool IsSeparator(char c) { return std::string_view(kSeparators).find(c) != std::string_view::npos; }

}  // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
  // An empty folder stands for the current one; adding "/" would turn "a" into "/a", a name in the
  // root.
  if (folder.empty()) return name;
  if (IsSeparator(folder.back())) return folder + name;
  return folder + "/" + name;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of(kSeparators);
  // "a" gives "", "/a" gives "/" and "/a/b" gives "/a", so JoinPath can rebuild each from its
  // parent and base name.
  if (slash == std::string::npos) return "";
  if (slash == 0) return path.substr(0, 1);
  // "C:\name": the parent is the drive's root, not "C:" (the drive's current folder).
  if (kDriveLetters && slash == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  size_t slash = path.find_last_of(kSeparators);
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

// The result points into names_, so it must not be used after the index is loaded again, moved or
// destroyed. The first call changes the object; threads sharing it need their own locking.
std::string_view FolderIndex::Find(std::string_view wanted) {
  if (!indexed_) {
    by_hash_.reserve(size());
    for (size_t i = 0; i < size(); ++i)
      by_hash_.emplace_back(FoldedHash(name(i)), static_cast<uint32_t>(i));
    std::sort(by_hash_.begin(), by_hash_.end());
    indexed_ = true;
  }
  const uint64_t h = FoldedHash(wanted);
  // Pairs sort by hash, then by index, and 0 is the smallest index, so this lands on the first
  // entry with hash h.
  auto it = std::lower_bound(by_hash_.begin(), by_hash_.end(), std::make_pair(h, uint32_t{0}));
  // Names equal but for case come in the order they were listed; the first is taken, as Windows
  // would never hold two.
  for (; it != by_hash_.end() && it->first == h; ++it) {
    // Different names can share a hash, so the folded text decides.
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
    // A hit here stores nothing, so the next path in this folder asks the disk again. The first
    // miss creates the index, which then answers for the folder.
    if (NameExists(path)) return path;
    FolderIndex index;
    std::string unused;
    index.Load(folder, &unused);  // an unreadable folder resolves nothing
    // The index is stored even when loading failed, so the folder is not listed again.
    it = folders_.emplace(folder, std::move(index)).first;
  }
  const std::string_view name = it->second.Find(BaseNameOf(path));
  return name.empty() ? std::string() : JoinPath(folder, std::string(name));
}

ScopedFd::~ScopedFd() { CloseFile(fd_); }

}  // namespace brisken::platform
