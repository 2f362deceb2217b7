/*
 * Answers the program's questions about time, folders, the process and profile files with Win32
 * calls, through one stateless object that Env::Default hands out. Profile strings and exclusive
 * files are passed on to functions outside the class, with arguments and results unchanged. Folder
 * queries report failure by an empty string or a fallback, and HardLink reports it through errno.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include <shlobj.h>

#include <chrono>
#include <thread>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/ini_file.h"

namespace brisken::platform {

Env::~Env() = default;

namespace {

class Win32Env : public Env {
 public:
  float SecondsSinceMidnight() override {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    // The sum is made in double and narrowed once: 13:30:15.250 gives 46800 + 1800 + 15 + 0.25 =
    // 48615.25. From 65536 seconds on, a float moves in steps of 1/128 second, so single
    // milliseconds are rounded away in the evening.
    return static_cast<float>(now.wHour * 3600.0 + now.wMinute * 60.0 + now.wSecond +
                              now.wMilliseconds / 1000.0);
  }

  std::time_t Now() override { return std::time(nullptr); }

  // Runs the messages waiting for this thread's windows; a quit message is left for the loop that
  // owns the thread.
  void ProcessPendingEvents() override {
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      // PM_REMOVE has already taken the quit message off the queue, so it is posted again with its
      // exit code. The return is needed: another peek would fetch it again and the loop would not
      // end.
      if (message.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      ::TranslateMessage(&message);
      ::DispatchMessageA(&message);
    }
  }

  void SleepForMicroseconds(int micros) override {
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
  }

  bool CreateGuid(Guid* guid) override {
    GUID made{};
    // On failure the caller's guid is left as it was.
    if (FAILED(::CoCreateGuid(&made))) return false;
    guid->data1 = made.Data1;
    guid->data2 = made.Data2;
    guid->data3 = made.Data3;
    for (int i = 0; i < 8; ++i) guid->data4[i] = made.Data4[i];
    return true;
  }

  std::string ShellFolderPath(int csidl) override {
    char path[MAX_PATH] = "";
    if (FAILED(::SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return "";
    return path;
  }

  std::string WindowsDirectory() override {
    char path[MAX_PATH] = "";
    const UINT n = ::GetWindowsDirectoryA(path, MAX_PATH);
    // Zero means failure, and MAX_PATH or more is the size the buffer would have needed; neither
    // leaves a usable path.
    return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string("C:\\Windows");
  }

  std::string HomeDirectory() override { return ShellFolderPath(CSIDL_PROFILE); }

  uint32_t ProcessId() override { return ::GetCurrentProcessId(); }

  std::string GetProfileString(const std::string& section, const std::string& key,
                               const std::string& default_value, size_t size,
                               const std::string& path) override {
    return GetPrivateProfileString(section, key, default_value, size, path);
  }
  bool WriteProfileString(const std::string& section, const std::string& key,
                          const std::string& value, const std::string& path) override {
    return WritePrivateProfileString(section, key, value, path);
  }
  std::unique_ptr<ExclusiveFile> OpenExclusive(const std::string& path, ExclusiveFile::Mode mode,
                                               std::string* error) override {
    return ExclusiveFile::Open(path, mode, error);
  }
  bool HardLink(const std::string& existing, const std::string& new_name) override {
    // The system call takes the new name first, the reverse of this method's order.
    if (::CreateHardLinkA(new_name.c_str(), existing.c_str(), nullptr)) return true;
    errno = ErrnoOf(::GetLastError());
    return false;
  }
  // The system's own registry: no file.
  std::string RegistryFile() override { return ""; }
};

}  // namespace

Env* Env::Default() {
  // Created on first use and never deleted, so destructors of other static objects can still call
  // it at exit.
  static Win32Env* env = new Win32Env;
  return env;
}

// Windows paths are what they say.
std::string NativeDefaultPath(Env*, const std::string& windows_path) { return windows_path; }

}  // namespace brisken::platform
