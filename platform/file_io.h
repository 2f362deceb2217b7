// Plain files by descriptor, alike on every system: opened binary and without waiting, read at an
// offset, asked what they are. Also the few other calls the logic makes of the system: the local
// calendar time and the system's text for an error number (platform/files.h makes folders and
// removes files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace brisken::platform {

struct FileInfo {
  bool is_regular = false;
  bool is_dir = false;
  int64_t size = 0;
  std::time_t mtime = 0;
};

// What path names (links followed); nullopt with errno set when it cannot be looked at.
std::optional<FileInfo> InfoOf(const std::string& path);
// The same for an open descriptor.
std::optional<FileInfo> InfoOfOpen(int fd);
// True when an entry of that name exists, even a link that leads nowhere.
bool NameExists(const std::string& path);

// Opens a file for reading in binary mode without waiting on a FIFO or a device; -1 with errno set.
// The caller checks what it got (InfoOfOpen).
int OpenForReading(const std::string& path);
// Reads up to n bytes at offset, going on after an interrupted call; the count read (0 at the end
// of the file), or -1 with errno set.
long ReadAt(int fd, void* buffer, size_t n, int64_t offset);
void CloseFile(int fd);

// Calendar time t as local time.
std::tm LocalTimeOf(std::time_t t);
// The system's description of errno value err.
std::string ErrorText(int err);

// A folder kept open for looking at many of its entries: cheaper than looking each up by its full
// path where the system allows it.
class OpenFolder {
 public:
  explicit OpenFolder(std::string folder);
  ~OpenFolder();
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  // False when the folder cannot be opened.
  bool ok() const;
  // What the entry name of the folder is (links followed).
  std::optional<FileInfo> InfoOfEntry(std::string_view name) const;

 private:
  std::string folder_;
  int fd_ = -1;  // the open folder; on Windows 0 when the folder exists
};

}  // namespace brisken::platform
