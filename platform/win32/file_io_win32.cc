/*
 * Translates Win32 file facts into the terms the portable code uses: errno values, Unix seconds, C
 * runtime descriptors and FileInfo. Lookups by path, opens and reads turn a failing call's
 * GetLastError into errno through ErrnoOf. A descriptor from OpenForReading owns the handle
 * beneath it; HandleOf only borrows that handle, and CloseFile releases both. OpenFolder keeps a
 * path rather than a handle and looks each entry up through InfoOf.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "platform/file_io.h"
#include "platform/fs.h"

namespace brisken::platform {

std::string Win32ErrorText(DWORD code) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system writes the address of its own buffer into text, hence the
  // cast; LocalFree must release it.
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out =
      n > 0 && text != nullptr ? std::string(text, n) : "error " + std::to_string(code);
  if (text != nullptr) ::LocalFree(text);
  // System messages end in a line break, which would split the line a caller builds around the
  // text.
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
    out.pop_back();
  return out;
}

int ErrnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      // EIO also means that no closer match exists; SystemText relies on this to fall back to the
      // system's own wording.
      return EIO;
  }
}

std::time_t UnixTimeOf(const FILETIME& time) {
  // FILETIME counts steps of 100 ns from 1601, and the constant is that count at the start of
  // 1970. A value of 116444736010000000 leaves 10000000 steps, which is 1 second. The subtraction
  // is signed, so earlier times come out negative.
  const uint64_t ticks = (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  return static_cast<std::time_t>((static_cast<int64_t>(ticks) - 116444736000000000LL) / 10000000);
}

// The descriptor keeps ownership: the result must not be passed to CloseHandle, and it is no
// longer valid after the descriptor is closed.
HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

std::optional<FileInfo> InfoOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
    errno = ErrnoOf(::GetLastError());
    return std::nullopt;
  }
  const bool dir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool device = (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0;
  return FileInfo{!dir && !device, dir,
                  static_cast<int64_t>((uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow),
                  UnixTimeOf(data.ftLastWriteTime)};
}

std::optional<FileInfo> InfoOfOpen(int fd) {
  const HANDLE h = HandleOf(fd);
  BY_HANDLE_FILE_INFORMATION data{};
  if (h == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(h, &data)) {
    errno = EBADF;
    return std::nullopt;
  }
  const bool dir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // An open handle can be asked for its type, so a plain file here is one on a disk, while InfoOf
  // goes by the device attribute.
  const bool disk = ::GetFileType(h) == FILE_TYPE_DISK;
  return FileInfo{disk && !dir, dir,
                  static_cast<int64_t>((uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow),
                  UnixTimeOf(data.ftLastWriteTime)};
}

bool NameExists(const std::string& path) {
  // A lookup that fails for whatever reason counts as absent, and errno is not set.
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int OpenForReading(const std::string& path) {
  // Others may go on reading, writing, renaming and deleting it, as on POSIX systems.
  const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = ErrnoOf(::GetLastError());
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  // Until the descriptor exists the handle is still ours to close; afterwards closing the
  // descriptor closes it.
  if (fd < 0) ::CloseHandle(h);
  return fd;
}

long ReadAt(int fd, void* buffer, size_t n, int64_t offset) {
  OVERLAPPED at{};
  // The offset is split into halves: 5368709120 becomes Offset 1073741824 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD got = 0;
  // A long has 32 bits on Windows, so the cap of 1 GiB keeps the result positive. A larger request
  // gets a short read.
  const DWORD want = static_cast<DWORD>(std::min<size_t>(n, 1u << 30));
  if (!::ReadFile(HandleOf(fd), buffer, want, &got, &at)) {
    const DWORD code = ::GetLastError();
    // With an explicit offset, reading at or past the end is reported as an error, which callers
    // see as the usual 0.
    if (code == ERROR_HANDLE_EOF) return 0;
    errno = ErrnoOf(code);
    return -1;
  }
  return static_cast<long>(got);
}

void CloseFile(int fd) {
  if (fd >= 0) ::_close(fd);
}

std::tm LocalTimeOf(std::time_t t) {
  std::tm tm{};
  ::localtime_s(&tm, &t);
  return tm;
}

std::string ErrorText(int err) {
  char buf[256];
  if (::strerror_s(buf, sizeof buf, err) != 0) return "error " + std::to_string(err);
  return buf;
}

// Windows looks names up by path; fd_ only says whether the folder was there (0) or not (-1).
OpenFolder::OpenFolder(std::string folder) : folder_(std::move(folder)) {
  const std::optional<FileInfo> info = InfoOf(folder_);
  fd_ = info && info->is_dir ? 0 : -1;
}

OpenFolder::~OpenFolder() = default;

bool OpenFolder::ok() const { return fd_ >= 0; }

std::optional<FileInfo> OpenFolder::InfoOfEntry(std::string_view name) const {
  return InfoOf(JoinPath(folder_, std::string(name)));
}

}  // namespace brisken::platform
