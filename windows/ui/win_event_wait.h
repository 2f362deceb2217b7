// Waiting for a post on the UI thread without freezing it: the thread keeps handling its messages
// (repaints, Cancel, timers) until the worker that runs the post signals its end.
#pragma once

#include <memory>

#include "core/transfer/off_thread_poster.h"

namespace brisken::windows::ui {

class WinEventWait : public transfer::EventWait {
 public:
  std::unique_ptr<Waiting> Begin() override;
};

}  // namespace brisken::windows::ui
