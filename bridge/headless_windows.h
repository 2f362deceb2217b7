// A UI port for an agent without a display: everything goes to the port it wraps (console boxes, a
// test's script), except that the transfer window, which has work to do even when nobody sees it,
// is activated as soon as the command that opened it has returned, as a shown window would be.
#pragma once

#include <string>

#include "bridge/ui_thread.h"
#include "core/automation/process_state.h"
#include "platform/ui_port.h"

namespace brisken::bridge {

class HeadlessWindows : public platform::UiPort {
 public:
  HeadlessWindows(platform::UiPort& inner, UiThread& ui_thread) : inner_(inner), ui_(ui_thread) {}

  // The process whose transfer windows are run; until set, they only count as loaded.
  void RunTransfersOf(ProcessState* state) { state_ = state; }

  platform::MsgAnswer ShowMessage(const platform::MessageBox& box) override {
    return inner_.ShowMessage(box);
  }
  void OpenWindow(const std::string& name) override;
  void BringToFront(const std::string& name) override { inner_.BringToFront(name); }
  bool IsWindowLoaded(const std::string& name) override { return inner_.IsWindowLoaded(name); }
  void CloseWindow(const std::string& name) override { inner_.CloseWindow(name); }
  void SetWaitCursor(bool on) override { inner_.SetWaitCursor(on); }
  std::string AskOpenFile(const std::string& title, const std::string& filter) override {
    return inner_.AskOpenFile(title, filter);
  }

 private:
  platform::UiPort& inner_;
  UiThread& ui_;
  ProcessState* state_ = nullptr;
};

}  // namespace brisken::bridge
