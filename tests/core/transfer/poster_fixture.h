// What transfer tests over real HTTP share: the HTTP poster registered in a registry of the test's
// own, a process state with a session folder, and a factory that records every post it serves.
#pragma once

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/automation/process_state.h"
#include "core/transfer/async_ctl_factory.h"
#include "tests/support/fake_env.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace brisken::transfer {

// One post as the component saw it.
struct RecordedPost {
  std::string page, body;
  bool with_file = false;
};

// Wraps each real AsyncCtl so that a test can see the pages and bodies that were posted.
class RecordingFactory : public AsyncCtlFactory {
 public:
  explicit RecordingFactory(AsyncCtlFactory* target) : target_(target) {}
  pellam::IAsyncCtl* Create(std::string* message) override;
  std::vector<RecordedPost> posts;

 private:
  AsyncCtlFactory* target_;
};

class PosterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("BRISKEN_WINDIR", dir_.path().c_str(), 1);
    void* lib = dlopen(PELLAM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto reg = reinterpret_cast<pellam::DllRegisterServerFn>(dlsym(lib, "DllRegisterServer"));
    ASSERT_EQ(reg(), pellam::kOk);
    unsetenv("BRISKEN_WINDIR");
    registered_ =
        std::make_unique<RegisteredAsyncCtlFactory>(platform::Registry(dir_.Sub("registry.dat")));
    recording_ = std::make_unique<RecordingFactory>(registered_.get());
    state_.session_folder = dir_.Sub("session");
    ::mkdir(state_.session_folder.c_str(), 0700);
  }
  // What a poster made here calls to let pending events run.
  std::function<void()> Pump() {
    return [this] { env_.ProcessPendingEvents(); };
  }

  testing::TempDir dir_;
  testing::FakeEnv env_{dir_.path()};
  testing::ScriptedUi ui_;
  ProcessState state_{&env_, &ui_, dir_.Sub("ZamtLocal.ini")};
  std::unique_ptr<RegisteredAsyncCtlFactory> registered_;
  std::unique_ptr<RecordingFactory> recording_;
};

}  // namespace brisken::transfer
