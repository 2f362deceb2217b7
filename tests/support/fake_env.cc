#include "tests/support/fake_env.h"

namespace brisken::testing {

FakeEnv::FakeEnv(std::string root)
    : platform::EnvWrapper(platform::Env::Default()), root_(std::move(root)) {}

void FakeEnv::ProcessPendingEvents() {
  ++pumps;
  seconds_ += pump_step;
}

void FakeEnv::SleepForMicroseconds(int micros) {
  seconds_ += static_cast<float>(micros) / 1e6f;
  now_ += micros / 1000000;
}

bool FakeEnv::CreateGuid(platform::Guid* guid) {
  if (fail_guid) return false;
  return target()->CreateGuid(guid);
}

std::string FakeEnv::ShellFolderPath(int csidl) {
  return root_ + "/shell/" + std::to_string(csidl);
}

}  // namespace brisken::testing
