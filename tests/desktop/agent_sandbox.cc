/*
 * Points the process environment at a temporary folder, builds the agent on it, and loads and
 * registers the poster library when a test asks for it.
 */
#include "tests/desktop/agent_sandbox.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QTest>

#include "httppost/pellam.h"
#include "platform/env.h"

namespace brisken::testing {

AgentSandbox::AgentSandbox() {
  // Set before the agent is built, so whatever it reads from them while starting already leads
  // into the folder.
  for (const char* name : {"BRISKEN_WINDIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
    setenv(name, dir_.path().c_str(), 1);
  agent_ = std::make_unique<desktop::Agent>(platform::Env::Default(), dir_.Sub("ZamtLocal.ini"));
}

AgentSandbox::~AgentSandbox() {
  // Windows the agent closed are deleted later; they go before the state their models point into.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  agent_.reset();
}

bool AgentSandbox::RegisterPoster() {
  // The handle is not closed, so the library stays loaded after this returns.
  void* library = dlopen(PELLAM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    QTest::qFail(dlerror(), __FILE__, __LINE__);
    return false;
  }
  auto reg = reinterpret_cast<pellam::DllRegisterServerFn>(dlsym(library, "DllRegisterServer"));
  if (reg == nullptr || reg() != pellam::kOk) {
    QTest::qFail("the poster cannot be registered", __FILE__, __LINE__);
    return false;
  }
  return true;
}

}  // namespace brisken::testing
