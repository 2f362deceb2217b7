// The bridge's transport: a WebSocket server on the loopback addresses, on the UI thread's own loop
// where it has one (brisken-cli, the desktop program), else on a network thread of its own. It
// checks each handshake (Host, the peer's account, Origin, connection count), enforces the limits
// on messages, queued output and half-open handshakes, parses messages, and hands every request,
// closed connection and heartbeat to the UI thread. It knows nothing of IO.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bridge/origin_policy.h"
#include "bridge/ui_thread.h"
#include "bridge/wire.h"
#include "platform/socket_activation.h"

namespace brisken::bridge {

using ConnectionId = uint64_t;

struct ServerLimits {
  size_t max_message_bytes = 1 << 20;  // a page's messages are small; files never cross here
  int max_connections = 16;            // admitted pages
  // Connections still sending their opening handshake; past this the oldest of them is dropped.
  int max_half_open = 64;
  // For the whole opening handshake, from the first byte to the upgrade.
  std::chrono::milliseconds handshake_timeout{5000};
  // For the page to answer the close frame; then the socket is cut.
  std::chrono::milliseconds close_timeout{5000};
  // Replies and events waiting for a page that does not read; past this it is closed.
  size_t max_queued_bytes = 16 << 20;
  std::chrono::milliseconds tick_interval{1000};
  // Whether a connection whose account cannot be told is let in (logged) rather than refused.
  bool admit_unknown_peers = false;
};

struct ServerHooks {
  // UI thread: may a page from origin connect? Called once per handshake that passed the Host and
  // account checks and carries an Origin; page tells whether it still waits and lets the answer
  // tell it that the user is being asked. decided is called once, on the UI thread, perhaps later.
  std::function<void(const std::string& origin, const WaitingPage& page,
                     OriginPolicy::Decided decided)>
      admit;
  // UI thread: one request of an admitted connection, in the order they arrived.
  std::function<void(ConnectionId, const Request&)> request;
  // UI thread: an admitted connection has gone.
  std::function<void(ConnectionId)> closed;
  // UI thread: the heartbeat, every tick_interval. A tick is skipped while the last one waits.
  std::function<void()> tick;
  // Any thread: one line for the log; every refusal is named here.
  std::function<void(const std::string&)> log;
};

class WsServer {
 public:
  WsServer(UiThread& ui, ServerHooks hooks, ServerLimits limits = {});
  // Stops the server. The UI thread must not run work posted by this server any more.
  ~WsServer();
  WsServer(const WsServer&) = delete;
  WsServer& operator=(const WsServer&) = delete;

  // Listens on 127.0.0.1 and [::1] (when the system has IPv6) at port; 0 picks a free port.
  bool Listen(uint16_t port, std::string* error);
  // Takes a listening socket handed over by the service manager; it must be bound to loopback.
  bool Adopt(const platform::ListeningSocket& handed, std::string* error);
  uint16_t port() const;

  // Starts serving, on a network thread of its own when the UI thread has no asio loop.
  void Start();
  // Closes every connection and joins the network thread, if any.
  void Stop();

  // Queues one text message for a connection; dropped when it has gone. Any thread.
  void Send(ConnectionId connection, std::string message);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brisken::bridge
