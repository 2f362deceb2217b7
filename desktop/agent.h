// The desktop agent assembled: the process's state over the Qt environment, its windows, the
// agent's own IO object (for the tray's commands), the browser door and the helper's one-second
// timer. One Agent per process; it lives on the GUI thread.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>

#include "bridge/bridge.h"
#include "core/automation/io.h"
#include "core/automation/process_state.h"
#include "desktop/qt_env.h"
#include "desktop/qt_ui_thread.h"
#include "desktop/window_host.h"

namespace brisken::desktop {

class Agent : public QObject {
 public:
  // base: the real environment (or a test's); ini_path: the settings file.
  Agent(platform::Env* base, std::string ini_path);
  ~Agent() override;

  ProcessState& state() { return state_; }
  WindowHost& windows() { return windows_; }
  platform::Env* env() { return &env_; }
  // The agent's own IO object, created on first use; its session is set up then.
  automation::IO& io();

  // Opens the browser door on port (0: a free one); prompt answers unknown origins.
  bool OpenBridge(uint16_t port, bridge::OriginPrompt* prompt, std::string* error);
  bool bridge_open() const { return bridge_ != nullptr; }
  uint16_t bridge_port() const { return bridge_ ? bridge_->port() : 0; }

  // The helper's tick for every live IO object: the page's and the agent's own.
  void Tick();

 private:
  QtEnv env_;
  WindowHost windows_;
  ProcessState state_;
  QtUiThread ui_thread_;
  std::unique_ptr<automation::IO> io_;
  std::unique_ptr<bridge::Bridge> bridge_;
  QTimer helper_timer_;
};

}  // namespace brisken::desktop
