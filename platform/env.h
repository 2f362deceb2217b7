// The one seam between the program's logic and the operating system for the things a test wants to
// control: time, pumping pending events, GUIDs, well-known folders, the process id, and the files
// the program shares with other processes (the INI file, the registry stand-in, the locked counter
// file). Other files are used directly through POSIX calls; what differs from Windows about them
// lives in fs.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "platform/file_lock.h"

namespace brisken::platform {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
};

class Env {
 public:
  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  virtual ~Env();

  // The process-wide real environment. Never deleted.
  static Env* Default();

  // Local time of day in seconds since midnight, in single precision like the system timer.
  virtual float SecondsSinceMidnight() = 0;
  // Current calendar time.
  virtual std::time_t Now() = 0;
  // Lets the user interface process what is pending (repaint, clicks, timers, page calls). The
  // default does nothing: a front end with an event loop overrides it.
  virtual void ProcessPendingEvents() = 0;
  // Blocks for a short while; used between polls of a wait loop.
  virtual void SleepForMicroseconds(int micros) = 0;
  // A new random GUID (version 4). False when the system cannot supply random bytes.
  virtual bool CreateGuid(Guid* guid) = 0;
  // The folder of a shell special-folder number (CSIDL); "" for a number that has no folder here.
  virtual std::string ShellFolderPath(int csidl) = 0;
  // Where the settings file and the registry stand-in live.
  virtual std::string WindowsDirectory() = 0;
  // The user's home folder.
  virtual std::string HomeDirectory() = 0;
  virtual uint32_t ProcessId() = 0;

  // The INI functions of ini_file.h.
  virtual std::string GetProfileString(const std::string& section, const std::string& key,
                                       const std::string& default_value, size_t size,
                                       const std::string& path) = 0;
  virtual bool WriteProfileString(const std::string& section, const std::string& key,
                                  const std::string& value, const std::string& path) = 0;
  // ExclusiveFile::Open of file_lock.h.
  virtual std::unique_ptr<ExclusiveFile> OpenExclusive(const std::string& path,
                                                       ExclusiveFile::Mode mode,
                                                       std::string* error) = 0;
  // Gives an existing file a second name. False, with errno set, on failure, also where the file
  // system has no hard links (FAT, exFAT, some network mounts).
  virtual bool HardLink(const std::string& existing, const std::string& new_name) = 0;
  // The file of this user's registry stand-in (registry.h).
  virtual std::string RegistryFile() = 0;
};

// Forwards every call to another Env; a test overrides the one call it cares about.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env* target) : target_(target) {}
  Env* target() const { return target_; }

  float SecondsSinceMidnight() override { return target_->SecondsSinceMidnight(); }
  std::time_t Now() override { return target_->Now(); }
  void ProcessPendingEvents() override { target_->ProcessPendingEvents(); }
  void SleepForMicroseconds(int micros) override { target_->SleepForMicroseconds(micros); }
  bool CreateGuid(Guid* guid) override { return target_->CreateGuid(guid); }
  std::string ShellFolderPath(int csidl) override { return target_->ShellFolderPath(csidl); }
  std::string WindowsDirectory() override { return target_->WindowsDirectory(); }
  std::string HomeDirectory() override { return target_->HomeDirectory(); }
  uint32_t ProcessId() override { return target_->ProcessId(); }
  std::string GetProfileString(const std::string& section, const std::string& key,
                               const std::string& default_value, size_t size,
                               const std::string& path) override {
    return target_->GetProfileString(section, key, default_value, size, path);
  }
  bool WriteProfileString(const std::string& section, const std::string& key,
                          const std::string& value, const std::string& path) override {
    return target_->WriteProfileString(section, key, value, path);
  }
  std::unique_ptr<ExclusiveFile> OpenExclusive(const std::string& path, ExclusiveFile::Mode mode,
                                               std::string* error) override {
    return target_->OpenExclusive(path, mode, error);
  }
  bool HardLink(const std::string& existing, const std::string& new_name) override {
    return target_->HardLink(existing, new_name);
  }
  std::string RegistryFile() override { return target_->RegistryFile(); }

 private:
  Env* target_;
};

// Turns a Windows-looking default such as "C:\Zamt\ImportMIE" into a folder under the home folder
// ("<home>/Zamt/ImportMIE"). Any other text is returned unchanged.
std::string NativeDefaultPath(Env* env, const std::string& windows_path);

}  // namespace brisken::platform
