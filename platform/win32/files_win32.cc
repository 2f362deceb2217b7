#include "platform/win32/windows_api.h"  // first: see there

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/fs.h"

namespace brisken::platform {
namespace {

// Others may read the file and rename or delete it while it is open, as on POSIX systems.
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_DELETE;

// The words the POSIX build reports for the common failures ("No such file or directory"), the
// system's own for the rest.
std::string SystemText(DWORD code) {
  const int err = ErrnoOf(code);
  return err == EIO ? Win32ErrorText(code) : ErrorText(err);
}

// A C runtime descriptor (binary) for a new handle; -1 with *error from the handle's failure.
int DescriptorOf(HANDLE h, int flags, std::string* error) {
  if (h == INVALID_HANDLE_VALUE) {
    *error = SystemText(::GetLastError());
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) {
    *error = ErrorText(errno);
    ::CloseHandle(h);
  }
  return fd;
}

HANDLE CreateNew(const std::string& path) {
  return ::CreateFileA(path.c_str(), GENERIC_WRITE, kShare, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// An existing plain file opened for writing from its start, or a new one. A link is opened as
// itself (never followed), and anything but a plain file is refused.
HANDLE OpenPlainForWriting(const std::string& path) {
  const HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, kShare, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  BY_HANDLE_FILE_INFORMATION info{};
  const DWORD not_plain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & not_plain) != 0) {
    ::CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

}  // namespace

std::unique_ptr<InputFile> InputFile::Open(const std::string& path, std::string* error) {
  const int fd = OpenRegularForReading(path, error);
  if (fd < 0) return nullptr;
  return std::unique_ptr<InputFile>(new InputFile(fd));
}

InputFile::~InputFile() { ::_close(fd_); }

int64_t InputFile::Read(char* buffer, size_t n, std::string* error) {
  const int got = ::_read(fd_, buffer, static_cast<unsigned>(std::min<size_t>(n, 1u << 30)));
  if (got < 0) *error = ErrorText(errno);
  return got;
}

std::optional<FileStamp> InputFile::Stamp() const { return StampOfHandle(HandleOf(fd_)); }

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& path, Mode mode,
                                             std::string* error) {
  HANDLE h = INVALID_HANDLE_VALUE;
  if (mode == Mode::kReuse) {
    h = OpenPlainForWriting(path);
    if (h == INVALID_HANDLE_VALUE) {
      // Whatever has the name goes: a link as itself, never what it leads to.
      ::DeleteFileA(path.c_str());
      h = CreateNew(path);
    }
  } else {
    h = CreateNew(path);
  }
  const int fd = DescriptorOf(h, _O_WRONLY, error);
  if (fd < 0) return nullptr;
  return std::unique_ptr<OutputFile>(new OutputFile(fd));
}

std::unique_ptr<OutputFile> OutputFile::CreateHidden(const std::string& folder,
                                                     const std::string& name, std::string* path,
                                                     std::string* error) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  // The name is kept short enough for any file system, whatever name is.
  const std::string stem = JoinPath(folder, "." + name.substr(0, 200) + ".");
  for (int attempt = 0; attempt < 100; ++attempt) {
    *path = stem;
    for (int i = 0; i < 6; ++i) path->push_back(kLetters[pick(random)]);
    const HANDLE h = CreateNew(*path);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_EXISTS) continue;
    const int fd = DescriptorOf(h, _O_WRONLY, error);
    if (fd < 0) return nullptr;
    return std::unique_ptr<OutputFile>(new OutputFile(fd));
  }
  *error = SystemText(ERROR_FILE_EXISTS);
  return nullptr;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::_close(fd_);
}

bool OutputFile::Write(const char* data, size_t n, std::string* error) {
  while (n > 0) {
    const int put = ::_write(fd_, data, static_cast<unsigned>(std::min<size_t>(n, 1u << 30)));
    if (put <= 0) {
      *error = ErrorText(put < 0 ? errno : ENOSPC);
      return false;
    }
    data += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

bool OutputFile::SetSize(int64_t size, std::string* error) {
  const errno_t failed = ::_chsize_s(fd_, size);
  if (failed == 0) return true;
  *error = ErrorText(failed);
  return false;
}

bool OutputFile::Flush(std::string* error) {
  if (::FlushFileBuffers(HandleOf(fd_))) return true;
  *error = SystemText(::GetLastError());
  return false;
}

bool OutputFile::Close(std::string* error) {
  const int fd = fd_;
  fd_ = -1;
  if (::_close(fd) == 0) return true;
  *error = ErrorText(errno);
  return false;
}

bool MakeFolder(const std::string& path) {
  ::CreateDirectoryA(path.c_str(), nullptr);
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void RemoveFile(const std::string& path) { ::DeleteFileA(path.c_str()); }

bool RenameReplacing(const std::string& from, const std::string& to, std::string* error) {
  if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  *error = SystemText(::GetLastError());
  return false;
}

bool RenameNoReplace(const std::string& from, const std::string& to, bool* taken,
                     std::string* error) {
  *taken = false;
  if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  const DWORD code = ::GetLastError();
  *taken = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
  *error = SystemText(code);
  return false;
}

// A rename made with MOVEFILE_WRITE_THROUGH is on the disk when it returns; Windows has no call
// that flushes a folder's names on their own.
void FlushFolder(const std::string&) {}

bool NameTaken(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace brisken::platform
