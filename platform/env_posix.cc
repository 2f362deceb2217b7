/*
 * Answers the Env calls from the POSIX clock, random source and environment variables, and hands
 * INI and locked-file calls on to their own functions. Folders are built on HomeDirectory unless a
 * variable overrides them, and RegistryFile builds on WindowsDirectory, so settings and registry
 * move together. PosixEnv keeps no state: variables are read again at each call.
 */
#include <sys/random.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/ini_file.h"

namespace brisken::platform {

Env::~Env() = default;

namespace {

// An unset variable and an empty one look the same, so the fallbacks below serve both.
std::string EnvVar(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

class PosixEnv : public Env {
 public:
  float SecondsSinceMidnight() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::time_t secs = ts.tv_sec;
    std::tm local{};
    localtime_r(&secs, &local);
    // Summed in double so that only the last step rounds to float. Late in the day a float moves
    // in steps of 1/128 second, and 86399.998 comes out as 86400.
    double since = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ts.tv_nsec / 1e9;
    return static_cast<float>(since);
  }

  std::time_t Now() override { return std::time(nullptr); }

  void ProcessPendingEvents() override {}

  void SleepForMicroseconds(int micros) override {
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
  }

  bool CreateGuid(Guid* guid) override {
    uint8_t bytes[16];
    size_t got = 0;
    // getrandom may give fewer bytes than asked; guid is written only once all 16 are there.
    while (got < sizeof bytes) {
      ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    // The bytes are joined high byte first, so byte 6 becomes the top of data3 and its version
    // digit leads: bytes 4B CD give 0x4BCD.
    guid->data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                  (uint32_t{bytes[2]} << 8) | bytes[3];
    guid->data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    guid->data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) guid->data4[i] = bytes[8 + i];
    return true;
  }

  std::string ShellFolderPath(int csidl) override {
    const std::string home = HomeDirectory();
    auto xdg = [&](const char* var, const char* fallback) {
      std::string v = EnvVar(var);
      return v.empty() ? home + fallback : v;
    };
    switch (csidl) {
      case 0x00:  // desktop
      case 0x10:
        return home + "/Desktop";
      case 0x05:  // personal (documents)
        return home + "/Documents";
      case 0x27:  // my pictures
        return home + "/Pictures";
      case 0x1A:  // application data
      case 0x23:  // common application data
        return xdg("XDG_CONFIG_HOME", "/.config");
      case 0x1C:  // local application data
        return xdg("XDG_DATA_HOME", "/.local/share");
      case 0x20:  // internet cache
        return xdg("XDG_CACHE_HOME", "/.cache");
      case 0x28:  // profile
        return home;
      default:
        return "";
    }
  }

  std::string WindowsDirectory() override {
    // BRISKEN_WINDIR is taken as it stands, while XDG_CONFIG_HOME gets a folder added: /cfg gives
    // /cfg/brisken.
    std::string dir = EnvVar("BRISKEN_WINDIR");
    if (!dir.empty()) return dir;
    dir = EnvVar("XDG_CONFIG_HOME");
    if (!dir.empty()) return dir + "/brisken";
    return HomeDirectory() + "/.config/brisken";
  }

  std::string HomeDirectory() override {
    std::string home = EnvVar("HOME");
    // Never empty, so the folders built on it do not start at the root.
    return home.empty() ? std::string("/tmp") : home;
  }

  uint32_t ProcessId() override { return static_cast<uint32_t>(getpid()); }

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
    return ::link(existing.c_str(), new_name.c_str()) == 0;
  }
  // The registry lives beside the settings, in the Windows-directory stand-in.
  std::string RegistryFile() override { return JoinPath(WindowsDirectory(), "registry.dat"); }
};

}  // namespace

Env* Env::Default() {
  // Left undeleted so that code running at exit can still use it; the static makes first calls
  // from several threads create just one.
  static PosixEnv* env = new PosixEnv;
  return env;
}

std::string NativeDefaultPath(Env* env, const std::string& windows_path) {
  // The size test must come first, as it guards the two index reads. The letter itself is not
  // checked, and C:/Zamt, with a forward slash, comes back unchanged.
  if (windows_path.size() < 3 || windows_path[1] != ':' || windows_path[2] != '\\')
    return windows_path;
  std::string rest = windows_path.substr(3);
  for (char& c : rest)
    if (c == '\\') c = '/';
  return env->HomeDirectory() + "/" + rest;
}

}  // namespace brisken::platform
