// The IO objects of every bridge connection, on the UI thread. An object belongs to the
// connection that created it: only that connection can call it and hears its events, and it is
// destroyed when the page releases it or the connection goes, as a COM object dies with its
// client. Everything else (lists, session folder, settings) is the process's and shared.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/member_calls.h"
#include "bridge/progress_relay.h"
#include "bridge/wire.h"
#include "core/automation/process_state.h"

namespace brisken::bridge {

using ConnectionId = uint64_t;

// Past this a create gets an error reply until the page releases some.
inline constexpr size_t kMaxObjectsPerConnection = 256;

// Sends one message to one connection, in the order of the calls. Must not block.
using SendFn = std::function<void(ConnectionId, std::string)>;

class ConnectionObjects {
 public:
  ConnectionObjects(ProcessState& state, MemberCalls& calls, SendFn send)
      : state_(state), calls_(calls), send_(std::move(send)) {}
  ~ConnectionObjects();

  // Serves one request and sends its reply.
  void Handle(ConnectionId connection, const Request& request);
  // Destroys every object of a connection that has gone.
  void ReleaseConnection(ConnectionId connection);
  // The one-second heartbeat: every object's helper tick.
  void Tick();

  size_t object_count() const { return objects_.size(); }

 private:
  struct Entry {
    ConnectionId connection;
    std::unique_ptr<automation::IO> io;
    std::unique_ptr<ProgressRelay> progress = nullptr;  // on the transfer window io opened last
    bool released = false;
  };

  automation::IO* Find(ConnectionId connection, int64_t object);
  // Runs work that may pump pending events; releases asked for meanwhile happen afterwards.
  void Destroy(int64_t object);
  // After a call: relays the progress of a transfer window the call opened.
  void WatchTransferWindow(int64_t object, Entry& entry);
  void Guarded(const std::function<void()>& work);
  void Reply(ConnectionId connection, std::string message) {
    send_(connection, std::move(message));
  }

  ProcessState& state_;
  MemberCalls& calls_;
  SendFn send_;
  int64_t next_object_ = 1;
  // A call may pump pending work (a long transfer step does), and that work may release the very
  // object being served; such objects are marked and destroyed when the outermost call returns.
  int depth_ = 0;
  std::map<int64_t, Entry> objects_;
};

}  // namespace brisken::bridge
