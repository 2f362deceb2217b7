// A window whose model lets events run in the middle of an action (the model's own pumps) must
// not be destroyed under that action: the page may close the window by name, or the model itself
// close it, while the action is still on the stack. The window makes every call into its model
// through Run, and asks DestroyWhenIdle instead of destroying itself; a destruction asked for
// during a call happens when the outermost call has returned.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

namespace brisken::windows {

class ModelCalls {
 public:
  explicit ModelCalls(HWND window) : window_(window) {}

  // False when the window has been destroyed on the way out: its owner must not be touched then.
  template <typename Work>
  [[nodiscard]] bool Run(Work&& work) {
    ++depth_;
    work();
    if (--depth_ > 0 || !destroy_) return true;
    ::DestroyWindow(window_);  // this object goes with the window
    return false;
  }

  void DestroyWhenIdle() {
    if (depth_ > 0) {
      destroy_ = true;
    } else {
      ::DestroyWindow(window_);
    }
  }

  bool running() const { return depth_ > 0; }
  bool closing() const { return destroy_; }

 private:
  HWND window_;
  int depth_ = 0;
  bool destroy_ = false;
};

}  // namespace brisken::windows
