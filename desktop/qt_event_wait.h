// Waiting for a post on the GUI thread without freezing it: a local event loop that repaints,
// takes clicks and fires timers until the worker that runs the post wakes it.
#pragma once

#include <memory>

#include "core/transfer/off_thread_poster.h"

namespace brisken::desktop {

class QtEventWait : public transfer::EventWait {
 public:
  std::unique_ptr<Waiting> Begin() override;
};

}  // namespace brisken::desktop
