/*
 * Adds test controls to the real default Env: the overrides here count calls, move the fake clocks
 * or fail on request, and otherwise pass the call on to the real one.
 */
#include "tests/support/fake_env.h"

#include <cerrno>

namespace brisken::testing {

FakeEnv::FakeEnv(std::string root)
    : platform::EnvWrapper(platform::Env::Default()), root_(std::move(root)) {}

void FakeEnv::ProcessPendingEvents() {
  ++pumps;
  // The clock moves before on_pump runs, so the callback sees the new time.
  seconds_ += pump_step;
  if (on_pump) on_pump();
}

void FakeEnv::SleepForMicroseconds(int micros) {
  seconds_ += static_cast<float>(micros) / 1e6f;
  // Whole seconds only: 1500000 microseconds add 1.5 to seconds_ but 1 to now_.
  now_ += micros / 1000000;
}

bool FakeEnv::CreateGuid(platform::Guid* guid) {
  if (fail_guid) return false;
  return target()->CreateGuid(guid);
}

std::string FakeEnv::ShellFolderPath(int csidl) {
  return root_ + "/shell/" + std::to_string(csidl);
}

bool FakeEnv::WriteProfileString(const std::string& section, const std::string& key,
                                 const std::string& value, const std::string& path) {
  // Failed writes count too, so 3 fails just the third write; 0 never matches, as the count is at
  // least 1 here.
  if (++profile_writes == fail_profile_write) return false;
  return target()->WriteProfileString(section, key, value, path);
}

bool FakeEnv::HardLink(const std::string& existing, const std::string& new_name) {
  if (!hard_links) {
    errno = EPERM;
    return false;
  }
  return target()->HardLink(existing, new_name);
}

}  // namespace brisken::testing
