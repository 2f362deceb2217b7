#include "bridge/progress_relay.h"

namespace brisken::bridge {

ProgressRelay::ProgressRelay(std::shared_ptr<transfer::TransferEngine> window,
                             std::function<void(int)> send)
    : window_(window), send_(std::move(send)) {
  window->AddObserver(this);
}

ProgressRelay::~ProgressRelay() {
  if (auto window = window_.lock()) window->RemoveObserver(this);
}

void ProgressRelay::OnEngineChanged(transfer::EngineChange change) {
  if (change != transfer::EngineChange::kProgress) return;
  auto window = window_.lock();
  if (!window || window->percent() == last_percent_) return;
  last_percent_ = window->percent();
  send_(last_percent_);
}

}  // namespace brisken::bridge
