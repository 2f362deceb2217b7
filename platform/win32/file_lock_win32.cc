/*
 * Holds a file for this process alone and reads or writes it at given offsets. Open passes the new
 * handle to a C runtime descriptor, and the destructor closes both, so the exclusion lasts as long
 * as the object.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include <fcntl.h>
#include <io.h>

#include "platform/file_lock.h"

namespace brisken::platform {
namespace {

OVERLAPPED At(long offset) {
  OVERLAPPED at{};
  // A long has 32 bits on Windows, so the offset fits the low half and OffsetHigh stays 0.
  at.Offset = static_cast<DWORD>(offset);
  return at;
}

}  // namespace

// The file is opened sharing nothing: while it is open no other process can open it at all.
std::unique_ptr<ExclusiveFile> ExclusiveFile::Open(const std::string& path, Mode mode,
                                                   std::string* error) {
  // Only kReadWrite demands an existing file; the last choice fails if the name is taken.
  const DWORD disposition = mode == Mode::kReadWrite              ? OPEN_EXISTING
                            : mode == Mode::kCreateOrOpenForWrite ? OPEN_ALWAYS
                                                                  : CREATE_NEW;
  const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (error) *error = path + ": " + Win32ErrorText(::GetLastError());
    return nullptr;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    if (error) *error = path + ": too many open files";
    return nullptr;
  }
  return std::unique_ptr<ExclusiveFile>(new ExclusiveFile(fd));
}

ExclusiveFile::~ExclusiveFile() { ::_close(fd_); }

long ExclusiveFile::ReadAt(long offset, void* buffer, size_t n) {
  OVERLAPPED at = At(offset);
  DWORD got = 0;
  if (!::ReadFile(HandleOf(fd_), buffer, static_cast<DWORD>(n), &got, &at))
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return static_cast<long>(got);
}

bool ExclusiveFile::WriteAt(long offset, const void* buffer, size_t n) {
  const char* p = static_cast<const char*>(buffer);
  while (n > 0) {
    OVERLAPPED at = At(offset);
    DWORD put = 0;
    // Stopping on zero bytes prevents an endless loop. After a partial write of 4 out of 10, the
    // next round writes 6 bytes at offset + 4.
    if (!::WriteFile(HandleOf(fd_), p, static_cast<DWORD>(n), &put, &at) || put == 0) return false;
    p += put;
    n -= put;
    offset += static_cast<long>(put);
  }
  // Success is reported only after the flush, which also runs when n is 0.
  return ::FlushFileBuffers(HandleOf(fd_)) != 0;
}

}  // namespace brisken::platform
