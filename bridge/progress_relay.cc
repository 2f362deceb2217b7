/*
 * Passes a transfer window's percent on when it changes. The window is held weakly, so the relay
 * does not keep it alive and unregisters only while it exists.
 */
#include "bridge/progress_relay.h"

namespace brisken::bridge {

ProgressRelay::ProgressRelay(std::shared_ptr<transfer::TransferEngine> window,
                             std::function<void(int)> send)
    : window_(window), send_(std::move(send)) {
  window->notifier().AddObserver(this);
}

ProgressRelay::~ProgressRelay() {
  if (auto window = window_.lock()) window->notifier().RemoveObserver(this);
}

void ProgressRelay::ValueChanged(std::string_view name) {
  if (name != transfer::TransferEngine::kPercentValue) return;
  auto window = window_.lock();
  // The last percent starts at -1, so a first 0 is sent.
  if (!window || window->percent() == last_percent_) return;
  last_percent_ = window->percent();
  send_(last_percent_);
}

}  // namespace brisken::bridge
