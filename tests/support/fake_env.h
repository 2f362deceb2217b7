// An Env for tests: a fixed clock that moves only when told (or by a set step on each pump of
// events), every shell folder and the Windows directory inside one test folder, and GUID failure on
// demand.
#pragma once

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

  float seconds_ = 36000.0f;  // 10:00
  float pump_step = 0.0f;     // added to the clock on every ProcessPendingEvents
  std::time_t now_ = 1700000000;
  bool fail_guid = false;
  int pumps = 0;

 private:
  std::string root_;
};

}  // namespace brisken::testing
