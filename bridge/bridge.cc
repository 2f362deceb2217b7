/*
 * Ties a WsServer to the connection objects and the origin policy. The server's hooks pass
 * admissions to the policy and requests and closings to the objects, whose messages return through
 * the server's Send.
 */
#include "bridge/bridge.h"

#include "bridge/bridge_settings.h"
#include "platform/socket_activation.h"

namespace brisken::bridge {

Bridge::Bridge(ProcessState& state, UiThread& ui, BridgeOptions options)
    : calls_(MakeMemberCalls()),
      policy_(state.settings.ini_path(), options.prompt, options.settings_defaults) {
  // The objects send through the server, which is made below and outlives them.
  objects_ = std::make_unique<ConnectionObjects>(
      state, *calls_,
      [this](ConnectionId id, std::string message) { server_->Send(id, std::move(message)); });
  ServerHooks hooks;
  hooks.admit = [this](const std::string& origin, const WaitingPage& page,
                       OriginPolicy::Decided decided) {
    policy_.Admit(origin, page, std::move(decided));
  };
  hooks.request = [this](ConnectionId id, const Request& request) {
    objects_->Handle(id, request);
  };
  hooks.closed = [this](ConnectionId id) { objects_->ReleaseConnection(id); };
  // Without own_heartbeat the hook stays empty and the server does not drive Tick.
  if (options.own_heartbeat) hooks.tick = [this] { objects_->Tick(); };
  hooks.log = std::move(options.log);
  options.limits.admit_unknown_peers =
      LoadBridgeSettings(state.settings.ini_path(), options.settings_defaults).admit_unknown_peers;
  server_ = std::make_unique<WsServer>(ui, std::move(hooks), options.limits);
}

Bridge::~Bridge() {
  // The hooks call into objects_, so the server stops first; the objects send through server_, so
  // they go while it still exists.
  server_->Stop();
  objects_.reset();
}

bool Bridge::Open(uint16_t port, std::string* error) {
  const std::vector<platform::ListeningSocket> handed_over = platform::TakeActivationSockets();
  // Sockets handed over at activation take precedence, and port is then ignored.
  if (handed_over.empty()) return server_->Listen(port, error);
  for (const platform::ListeningSocket& socket : handed_over)
    if (!server_->Adopt(socket, error)) return false;
  return true;
}

}  // namespace brisken::bridge
