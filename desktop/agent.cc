/*
 * Puts the desktop agent together, drives it once a second and takes it down in order. The tray's
 * IO object and the browser bridge share one process state, and one timer pulses both.
 */
#include "desktop/agent.h"

#include "desktop/agent_windows.h"

namespace brisken::desktop {

Agent::Agent(platform::Env* base, std::string ini_path)
    : env_(base), state_(&env_, &windows_, std::move(ini_path)), ui_thread_(this) {
  RegisterAgentWindows(*this);
  helper_timer_.setInterval(1000);
  connect(&helper_timer_, &QTimer::timeout, this, &Agent::Tick);
  helper_timer_.start();
}

Agent::~Agent() {
  // Stopped first, so that no tick reaches the objects taken down below.
  helper_timer_.stop();
  // The bridge's network side runs on the GUI thread's loop: nothing of it runs from here on.
  ui_thread_.Stop();
  bridge_.reset();
  io_.reset();
}

automation::IO& Agent::io() {
  if (!io_) {
    io_ = std::make_unique<automation::IO>(state_);
    io_->Init();
  }
  return *io_;
}

bool Agent::OpenBridge(uint16_t port, bridge::OriginPrompt* prompt, std::string* error) {
  bridge::BridgeOptions options;
  options.prompt = prompt;
  // Tick drives the bridge from the helper timer instead.
  options.own_heartbeat = false;
  options.log = [](const std::string& line) { qInfo("%s", line.c_str()); };
  auto door = std::make_unique<bridge::Bridge>(state_, ui_thread_, std::move(options));
  // The door stays local until it is open, so a failure leaves bridge_ unchanged.
  if (!door->Open(port, error)) return false;
  door->Start();
  bridge_ = std::move(door);
  return true;
}

void Agent::Tick() {
  if (io_) io_->OnTimerPulse();
  if (bridge_) bridge_->Tick();
}

}  // namespace brisken::desktop
