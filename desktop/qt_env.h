// The environment of the desktop program: the real one, except that pending events are Qt's
// event queue (repaints, clicks, timers, the page's calls posted by the bridge), followed by what
// the wrapped environment does on a pump (a test's clock may move).
#pragma once

#include "platform/env.h"

namespace brisken::desktop {

class QtEnv : public platform::EnvWrapper {
 public:
  using EnvWrapper::EnvWrapper;
  void ProcessPendingEvents() override;
};

}  // namespace brisken::desktop
