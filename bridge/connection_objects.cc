/*
 * Keeps the IO objects of all connections in one map, under ids that are not reused, and turns
 * each request into a create, a release or a member call followed by a reply. Member calls and
 * heartbeats run inside Guarded because they can lead back into this class: a release that arrives
 * meanwhile only marks its entry, and the outermost Guarded erases the marked entries at its end.
 * Events leave through the same send function as replies, addressed to the connection that created
 * the object.
 */
#include "bridge/connection_objects.h"

#include <algorithm>

namespace brisken::bridge {

ConnectionObjects::~ConnectionObjects() {
  // Destroy in creation order, as the clients would have released them.
  while (!objects_.empty()) objects_.erase(objects_.begin());
}

// An object of another connection and one already released give the same nullptr as an unknown id,
// so the page gets the same error for all three.
automation::IO* ConnectionObjects::Find(ConnectionId connection, int64_t object) {
  auto it = objects_.find(object);
  if (it == objects_.end() || it->second.connection != connection || it->second.released)
    return nullptr;
  return it->second.io.get();
}

void ConnectionObjects::Handle(ConnectionId connection, const Request& request) {
  if (request.op == Op::kCreate) {
    // Entries marked released but not yet erased still count toward the limit.
    if (std::count_if(objects_.begin(), objects_.end(), [connection](const auto& item) {
          return item.second.connection == connection;
        }) >= static_cast<std::ptrdiff_t>(kMaxObjectsPerConnection)) {
      Reply(connection,
            ReplyError(request.id, "this page has " + std::to_string(kMaxObjectsPerConnection) +
                                       " IO objects, the most one connection may hold; release "
                                       "one it no longer needs first"));
      return;
    }
    const int64_t object = next_object_++;
    auto io = std::make_unique<automation::IO>(state_);
    io->on_publish_info = [this, connection, object] {
      send_(connection, EventPublishInfo(object));
    };
    automation::IO* raised_by = io.get();  // the object owns this callback
    io->on_io_status = [this, connection, object, raised_by](const std::string& status,
                                                             const std::string& message) {
      send_(connection, EventIOStatus(object, status, message, raised_by->LastIOStatusDetail()));
    };
    objects_.emplace(object, Entry{connection, std::move(io)});
    Reply(connection, ReplyCreated(request.id, object));
    return;
  }

  automation::IO* io = Find(connection, request.object);
  if (io == nullptr) {
    Reply(connection, ReplyError(request.id, "no object " + std::to_string(request.object) +
                                                 " on this connection"));
    return;
  }
  if (request.op == Op::kRelease) {
    // Inside a running call this only marks the object; the page gets its ok either way.
    Destroy(request.object);
    Reply(connection, ReplyOk(request.id));
    return;
  }

  const Access access = request.op == Op::kGet   ? Access::kGet
                        : request.op == Op::kSet ? Access::kSet
                                                 : Access::kCall;
  CallReply outcome;
  Guarded([&] {
    outcome = calls_.Invoke(*io, request.member, access, request.args);
    // The call may have pumped a release of this very object, so the entry is looked up again. io
    // stays valid until then because erasing waits for Guarded.
    auto entry = objects_.find(request.object);
    if (entry != objects_.end() && !entry->second.released)
      WatchTransferWindow(request.object, entry->second);
  });
  Reply(connection, outcome.ok ? ReplyResult(request.id, outcome.result, outcome.out_args)
                               : ReplyError(request.id, outcome.error));
}

void ConnectionObjects::WatchTransferWindow(int64_t object, Entry& entry) {
  const auto& window = entry.io->transfer_window();
  // A relay already on this window is kept, so later calls do not add a second observer; a
  // different window replaces the relay.
  if (!window || (entry.progress && entry.progress->Watches(window.get()))) return;
  const ConnectionId connection = entry.connection;
  entry.progress = std::make_unique<ProgressRelay>(window, [this, connection, object](int percent) {
    send_(connection, EventProgress(object, percent));
  });
}

void ConnectionObjects::Guarded(const std::function<void()>& work) {
  ++depth_;
  work();
  // A nested run, say depth 2 falling to 1, must not erase, since the outer call may still be
  // using a marked object.
  if (--depth_ > 0) return;
  std::erase_if(objects_, [](const auto& item) { return item.second.released; });
}

void ConnectionObjects::Destroy(int64_t object) {
  auto it = objects_.find(object);
  if (it == objects_.end()) return;
  if (depth_ > 0) {
    it->second.released = true;  // unreachable now, destroyed when the running call returns
  } else {
    objects_.erase(it);
  }
}

void ConnectionObjects::ReleaseConnection(ConnectionId connection) {
  // The ids are collected first because Destroy may erase from the map this loop walks.
  std::vector<int64_t> owned;
  for (const auto& [id, entry] : objects_)
    if (entry.connection == connection) owned.push_back(id);
  for (int64_t id : owned) Destroy(id);
}

void ConnectionObjects::Tick() {
  // A handler may release objects; walk a copy of the ids.
  std::vector<int64_t> ids;
  for (const auto& [id, entry] : objects_) ids.push_back(id);
  Guarded([&] {
    for (int64_t id : ids) {
      // An id may have gone or been marked since the copy was made. Objects created during this
      // tick are not in the copy and wait for the next one.
      auto it = objects_.find(id);
      if (it != objects_.end() && !it->second.released) it->second.io->OnTimerPulse();
    }
  });
}

}  // namespace brisken::bridge
