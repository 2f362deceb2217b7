/*
 * Answers questions about files from open handles: which file a path leads to, whether someone is
 * writing it, and whether two paths are one folder. Identity rests on the volume serial number and
 * file index, so the spelling of a path does not matter. QueryHandle shares everything so as not
 * to disturb others, whereas CheckForWriters draws its answer from a sharing conflict.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/file_io.h"
#include "platform/file_probe.h"
#include "platform/fs.h"

namespace brisken::platform {
namespace {

int64_t Nanoseconds(const LARGE_INTEGER& time) {
  // Steps of 100 ns become nanoseconds since 1970: 10000000 steps past the constant give
  // 1000000000.
  return (time.QuadPart - 116444736000000000LL) * 100;
}

// An open handle for asking about a file or folder; it lets every other process go on.
class QueryHandle {
 public:
  // Access 0 is enough to read attributes and does not clash with share modes. Without
  // FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened.
  explicit QueryHandle(const std::string& path)
      : h_(::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  ~QueryHandle() {
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
  }
  QueryHandle(const QueryHandle&) = delete;
  QueryHandle& operator=(const QueryHandle&) = delete;
  bool Info(BY_HANDLE_FILE_INFORMATION* info) const {
    return h_ != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(h_, info);
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

}  // namespace

std::optional<FileStamp> StampOf(const std::string& path) {
  const QueryHandle file(path);
  // A failed open arrives as INVALID_HANDLE_VALUE and comes back as no stamp.
  return StampOfHandle(file.get());
}

std::optional<FileStamp> StampOfHandle(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  // ChangeTime is absent from BY_HANDLE_FILE_INFORMATION, hence the second query.
  FILE_BASIC_INFO times{};
  if (h == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || ::GetFileType(h) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandleEx(h, FileBasicInfo, &times, sizeof times))
    return std::nullopt;
  return FileStamp{info.dwVolumeSerialNumber,
                   (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                   static_cast<int64_t>((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow),
                   Nanoseconds(times.LastWriteTime), Nanoseconds(times.ChangeTime)};
}

// Windows enforces share modes: an open that denies writers fails while anyone has the file open
// for writing, and no writer can open it in the moment it is held.
WriterCheck CheckForWriters(const std::string& path) {
  const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    return WriterCheck::kNone;
  }
  const DWORD code = ::GetLastError();
  // Other failures, such as a missing file, say nothing about writers.
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ? WriterCheck::kWriting
                                                                         : WriterCheck::kUnknown;
}

std::FILE* OpenRegularStream(const std::string& path, std::string* reason) {
  const int fd = OpenRegularForReading(path, reason);
  if (fd < 0) return nullptr;
  // On success the stream owns the descriptor, and fclose closes it. On failure the reason is
  // taken before _close can change errno.
  std::FILE* file = ::_fdopen(fd, "rb");
  if (file == nullptr) {
    *reason = ErrorText(errno);
    ::_close(fd);
  }
  return file;
}

bool SameFolder(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  if (!QueryHandle(a).Info(&ia) || !QueryHandle(b).Info(&ib)) return false;
  // Testing one path for being a folder is enough, as equal identities mean the same object.
  return (ia.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
         ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

}  // namespace brisken::platform
