// The browser door assembled: the WebSocket transport, the origin check and the IO objects of each
// connection, with a one-second heartbeat. The owner supplies the UI thread; everything that
// touches IO runs there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bridge/connection_objects.h"
#include "bridge/member_calls.h"
#include "bridge/origin_policy.h"
#include "bridge/ui_thread.h"
#include "bridge/ws_server.h"
#include "core/automation/process_state.h"

namespace brisken::bridge {

struct BridgeOptions {
  ServerLimits limits;
  // Who answers "Allow / Deny / Always allow"; nullptr refuses every origin not on the list.
  OriginPrompt* prompt = nullptr;
  // The file of defaults beneath the user's settings (see LoadBridgeSettings); "" for none.
  std::string settings_defaults;
  std::function<void(const std::string&)> log;
  // False when the owner runs the heartbeat itself (a front end with its own one-second timer
  // calls Tick); the transport's timer then ticks nobody.
  bool own_heartbeat = true;
};

class Bridge {
 public:
  // state: the process's state, shared by every object; it and ui must outlive the bridge.
  Bridge(ProcessState& state, UiThread& ui, BridgeOptions options);
  // Stops the transport first, then destroys the remaining objects. Call on the UI thread after it
  // has stopped running posted work.
  ~Bridge();

  // Takes the sockets the service manager handed over, else listens on port (0: a free one).
  bool Open(uint16_t port, std::string* error);
  uint16_t port() const { return server_->port(); }
  void Start() { server_->Start(); }
  void Stop() { server_->Stop(); }

  size_t object_count() const { return objects_->object_count(); }
  // The heartbeat: the helper tick of every live object. UI thread only.
  void Tick() { objects_->Tick(); }

 private:
  std::unique_ptr<MemberCalls> calls_;
  OriginPolicy policy_;
  std::unique_ptr<ConnectionObjects> objects_;
  std::unique_ptr<WsServer> server_;
};

}  // namespace brisken::bridge
