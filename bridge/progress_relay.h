// Tells a page how far the transfer window its object opened has got: a Progress event each time
// the window's percent changes. Not part of IO's events; a page may ignore it.
#pragma once

#include <functional>
#include <memory>

#include "core/transfer/transfer_engine.h"

namespace brisken::bridge {

class ProgressRelay : public ModelObserver {
 public:
  // send(percent) runs on the UI thread, inside the window's own progress step.
  ProgressRelay(std::shared_ptr<transfer::TransferEngine> window, std::function<void(int)> send);
  ~ProgressRelay() override;
  ProgressRelay(const ProgressRelay&) = delete;
  ProgressRelay& operator=(const ProgressRelay&) = delete;

  bool Watches(const transfer::TransferEngine* window) const {
    return window_.lock().get() == window;
  }
  void ValueChanged(std::string_view name) override;

 private:
  std::weak_ptr<transfer::TransferEngine> window_;
  std::function<void(int)> send_;
  int last_percent_ = -1;
};

}  // namespace brisken::bridge
