// An Env for tests: a fixed clock that moves only when told (or by a set step on each pump of
// events), every shell folder and the Windows directory inside one test folder, and on demand a
// failing GUID, a failing k-th INI write, and a file system without hard links.
#pragma once

#include <functional>
#include <string>

#include "platform/env.h"

namespace brisken::testing {

class FakeEnv : public platform::EnvWrapper {
 public:
  // root: a test folder; shell folders become root/shell/<csidl>, the Windows directory
  // root/windows.
  explicit FakeEnv(std::string root);

  float SecondsSinceMidnight() override { return seconds_; }
  std::time_t Now() override { return now_; }
  void ProcessPendingEvents() override;
  void SleepForMicroseconds(int micros) override;
  bool CreateGuid(platform::Guid* guid) override;
  std::string ShellFolderPath(int csidl) override;
  std::string WindowsDirectory() override { return root_ + "/windows"; }
  std::string HomeDirectory() override { return root_ + "/home"; }
  std::string RegistryFile() override { return WindowsDirectory() + "/registry.dat"; }
  bool WriteProfileString(const std::string& section, const std::string& key,
                          const std::string& value, const std::string& path) override;
  bool HardLink(const std::string& existing, const std::string& new_name) override;

  float seconds_ = 36000.0f;  // 10:00
  float pump_step = 0.0f;     // added to the clock on every ProcessPendingEvents
  std::time_t now_ = 1700000000;
  bool fail_guid = false;
  int pumps = 0;
  std::function<void()> on_pump;  // called on every ProcessPendingEvents
  int profile_writes = 0;         // INI writes so far
  int fail_profile_write = 0;     // the write with this number (1-based) fails; 0: none does
  bool hard_links = true;         // false: HardLink fails as on FAT

 private:
  std::string root_;
};

}  // namespace brisken::testing
