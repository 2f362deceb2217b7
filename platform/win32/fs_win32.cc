/*
 * Lists folders and removes files from them through one find loop, ForEachEntry, which hands each
 * entry's find data to a callback. ListDirectory filters the entries, FolderIndex::Load packs
 * their names into one buffer, and DeletePlainFiles deletes as it goes. An error in mid-listing
 * returns false, but what the callback has already done stands.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "platform/file_io.h"
#include "platform/fs.h"

namespace brisken::platform {
namespace {

// Calls each(find data) for every entry of folder but "." and ".."; false with *error when the
// folder cannot be listed.
template <typename Each>
bool ForEachEntry(const std::string& folder, std::string* error, Each each) {
  WIN32_FIND_DATAA found{};
  const HANDLE find =
      ::FindFirstFileA(JoinPath(folder.empty() ? "." : folder, "*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return true;  // an empty drive root
    *error = folder + ": " + Win32ErrorText(code);
    return false;
  }
  do {
    const std::string_view name = found.cFileName;
    if (name != "." && name != "..") each(found);
  } while (::FindNextFileA(find, &found));
  // Fetched before FindClose, which could replace the code. ERROR_NO_MORE_FILES is the normal end
  // of the loop.
  const DWORD code = ::GetLastError();
  ::FindClose(find);
  if (code != ERROR_NO_MORE_FILES) {
    *error = folder + ": " + Win32ErrorText(code);
    return false;
  }
  return true;
}

}  // namespace

bool ListDirectory(const std::string& folder, const std::string& pattern, bool include_dirs,
                   std::vector<DirEntry>* entries, std::string* error) {
  entries->clear();
  return ForEachEntry(folder, error, [&](const WIN32_FIND_DATAA& found) {
    const std::string name = found.cFileName;
    if (!WildcardMatch(pattern, name)) return;
    // A link is reported as what it leads to.
    std::optional<FileInfo> info;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      info = InfoOf(JoinPath(folder, name));
    } else {
      const bool dir = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      info =
          FileInfo{!dir && !(found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE), dir,
                   static_cast<int64_t>((uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow),
                   UnixTimeOf(found.ftLastWriteTime)};
    }
    // Entries without information are dropped, and so are devices, being neither folder nor
    // regular file.
    if (!info || (info->is_dir && !include_dirs) || (!info->is_dir && !info->is_regular)) return;
    entries->push_back({name, info->is_dir, info->size, info->mtime});
  });
}

int OpenNoWait(const std::string& path, int flags) {
  // _O_NOINHERIT keeps the descriptor out of child processes; the permission bits matter only when
  // flags ask for creation.
  return ::_open(path.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

bool FolderIndex::Load(const std::string& folder, std::string* error) {
  names_.clear();
  starts_.clear();
  by_hash_.clear();
  // The hash data described the former names, so it is reset together with them.
  indexed_ = false;
  return ForEachEntry(folder, error, [&](const WIN32_FIND_DATAA& found) {
    // The start is noted before the name is appended: "a.txt" and "b" give starts 0 and 6, each
    // name ending in a zero byte.
    starts_.push_back(static_cast<uint32_t>(names_.size()));
    names_.append(found.cFileName);
    names_.push_back('\0');
  });
}

void DeletePlainFiles(const std::string& folder, const std::string& keep) {
  std::string unused;
  ForEachEntry(folder, &unused, [&](const WIN32_FIND_DATAA& found) {
    // A link to a folder is a subfolder; a link to a file is removed as a link.
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
    // Case is ignored, as in Windows file names; an empty keep spares nothing.
    if (!keep.empty() && EqualsIgnoreCase(found.cFileName, keep)) return;
    ::DeleteFileA(JoinPath(folder, found.cFileName).c_str());
  });
}

std::string ProgramFolder() {
  char path[MAX_PATH * 4];
  const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
  // A result that fills the buffer means the path was cut off, so no folder is reported.
  if (n == 0 || n >= sizeof path) return "";
  return ParentOf(std::string(path, n));
}

}  // namespace brisken::platform
