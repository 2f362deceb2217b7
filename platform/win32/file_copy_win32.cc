/*
 * Copies a file into a .part file beside the destination and renames that over the destination
 * only once the data is complete and flushed. A failure before the rename therefore leaves an
 * existing destination untouched. After the opens, the first failure sets *error and clears ok,
 * which skips the later steps and leads to the removal of the .part file.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include <vector>

#include "platform/file_copy.h"

namespace brisken::platform {
namespace {

// Reads the thread's last error, so it must run before another Win32 call replaces the code of the
// one that failed.
std::string Describe(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + Win32ErrorText(::GetLastError());
}

// Closes a handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  bool Close() {
    // Closing twice is harmless: the first call marks the handle invalid, even if closing failed,
    // and later calls report success.
    const bool closed = !ok() || ::CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE h_;
};

bool SameVersion(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
         a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime &&
         a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime;
}

}  // namespace

// The source is held open denying writers for the whole copy, so nobody can change it meanwhile;
// its size and time are still compared before and after, as a writer that had it open already
// keeps writing.
bool CopyFileVerified(const std::string& src, const std::string& dst, std::string* error) {
  Handle in(::CreateFileA(src.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  BY_HANDLE_FILE_INFORMATION before{};
  if (!in.ok() || !::GetFileInformationByHandle(in.get(), &before) ||
      (before.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      ::GetFileType(in.get()) != FILE_TYPE_DISK) {
    *error = in.ok() ? "Cannot open " + src + ": not a plain file" : Describe("Cannot open", src);
    return false;
  }
  const std::string part = dst + ".part";
  // CREATE_ALWAYS empties a .part file left by an earlier run.
  Handle out(::CreateFileA(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out.ok()) {
    *error = Describe("Cannot create", part);
    return false;
  }
  bool ok = true;
  uint64_t copied = 0;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) {
      *error = Describe("Cannot read", src);
      ok = false;
      break;
    }
    if (n == 0) break;
    DWORD written = 0;
    if (!::WriteFile(out.get(), buffer.data(), n, &written, nullptr) || written != n) {
      *error = Describe("Cannot write", part);
      ok = false;
      break;
    }
    copied += n;
  }
  BY_HANDLE_FILE_INFORMATION now{};
  // The size comes in two 32-bit halves: high 1 and low 1073741824 make 5368709120 bytes. The
  // count of copied bytes must equal it too, which ties the comparison to what was really read.
  if (ok && (!::GetFileInformationByHandle(in.get(), &now) || !SameVersion(before, now) ||
             copied != ((uint64_t{now.nFileSizeHigh} << 32) | now.nFileSizeLow))) {
    *error = "Cannot copy " + src + ": it changed while it was being copied";
    ok = false;
  }
  in.Close();
  // The file was opened sharing nothing, so it must be closed before it can be renamed. If the
  // flush fails, the || skips this Close and the one below does the work, which the deletion needs
  // as well.
  if (ok && (!::FlushFileBuffers(out.get()) || !out.Close())) {
    *error = Describe("Cannot write", part);
    ok = false;
  }
  out.Close();
  if (ok && !::MoveFileExA(part.c_str(), dst.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *error = Describe("Cannot create", dst);
    ok = false;
  }
  if (!ok) ::DeleteFileA(part.c_str());
  return ok;
}

}  // namespace brisken::platform
