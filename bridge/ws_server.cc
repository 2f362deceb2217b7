#include "bridge/ws_server.h"

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "bridge/origin_policy.h"
#include "platform/peer_account.h"

namespace brisken::bridge {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
// Sockets bound to the loop's own executor type: a type-erased executor costs every operation a
// little, and a page's call is many operations.
using Socket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;
using Acceptor = asio::basic_socket_acceptor<tcp, asio::io_context::executor_type>;

namespace {

constexpr size_t kHeaderLimit = 8192;
constexpr size_t kCloseReasonLimit = 123;  // what fits in a close frame
constexpr size_t kHeldRequestLimit = 64;

// Cut to what fits, never inside a UTF-8 character: a page's browser fails a connection whose close
// reason is not UTF-8.
websocket::close_reason CloseReason(websocket::close_code code, std::string reason) {
  if (reason.size() > kCloseReasonLimit) {
    size_t end = kCloseReasonLimit;
    while (end > 0 && (static_cast<unsigned char>(reason[end]) & 0xC0) == 0x80) --end;
    reason.resize(end);
  }
  return websocket::close_reason(code, reason);
}

platform::TcpEndpoint Endpoint(const tcp::endpoint& endpoint) {
  return {endpoint.address().to_string(), endpoint.port()};
}

}  // namespace

class WsServer::Impl {
 public:
  class Session;

  Impl(UiThread& ui, ServerHooks hooks, ServerLimits limits)
      : ui_(ui),
        hooks_(std::move(hooks)),
        limits_(limits),
        ioc_(ui.loop() != nullptr ? *ui.loop() : own_ioc_) {}

  bool on_ui_loop() const { return &ioc_ != &own_ioc_; }
  // Queues work for the network side from wherever; on the UI thread's loop through the UI thread,
  // which knows how to wake its loop.
  void PostToNetwork(std::function<void()> work) {
    if (on_ui_loop()) return ui_.Post(std::move(work));
    asio::post(ioc_, std::move(work));
  }

  void Log(const std::string& line) {
    if (hooks_.log) hooks_.log(line);
  }

  bool AddAcceptor(Acceptor acceptor, std::string* error);
  void Accept(Acceptor& acceptor);
  // Makes room for one more half-open handshake by dropping the oldest.
  void DropOldestHalfOpen();
  void Tick();
  void Send(ConnectionId connection, std::string message);
  void Shutdown();

  UiThread& ui_;
  ServerHooks hooks_;
  ServerLimits limits_;
  // The UI thread's own loop when it has one (the network side then runs there), else ours, run by
  // a thread of its own.
  asio::io_context own_ioc_;
  asio::io_context& ioc_;
  std::vector<std::unique_ptr<Acceptor>> acceptors_;
  uint16_t port_ = 0;
  std::thread thread_;
  bool started_ = false;
  std::unique_ptr<asio::steady_timer> ticker_;
  std::atomic<bool> tick_waiting_{false};
  // Network side only.
  std::map<ConnectionId, std::shared_ptr<Session>> sessions_;  // oldest first
  int half_open_ = 0;
  int admitted_ = 0;
  ConnectionId next_id_ = 1;
};

// One connection, through its stages. Whatever ends it (error, refusal, close handshake done or
// timed out, server stop) goes through End, which frees its slot, its socket and its objects.
class WsServer::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  enum class Stage {
    kHandshake,  // half-open: reading the request and answering it, under handshake_timeout
    kDeciding,   // upgraded; the UI thread decides about the origin (perhaps asking the user)
    kOpen,       // admitted: requests are served
    kClosing,    // our close frame is queued or sent; the page has close_timeout to answer
    kEnded,
  };

  Session(Impl& server, ConnectionId id, Socket socket)
      : server_(server), id_(id), ws_(std::move(socket)), deadline_(ws_.get_executor()) {
    beast::error_code ec;
    const auto remote = ws_.next_layer().remote_endpoint(ec);
    peer_ = "connection " + std::to_string(id_);
    if (!ec) peer_ += " from " + remote.address().to_string() + ":" + std::to_string(remote.port());
  }

  Stage stage() const { return stage_; }

  void Start() {
    ++server_.half_open_;
    deadline_.expires_after(server_.limits_.handshake_timeout);
    deadline_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->End("no complete handshake within the time allowed");
    });
    parser_.header_limit(kHeaderLimit);
    parser_.body_limit(0);
    http::async_read(
        ws_.next_layer(), buffer_, parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRequest(ec); });
  }

  void Queue(std::string message) {
    if (stage_ == Stage::kClosing || stage_ == Stage::kEnded) return;
    if (WriteNow(message)) return;
    queued_bytes_ += message.size();
    outbox_.push_back(std::move(message));
    if (queued_bytes_ > server_.limits_.max_queued_bytes) {
      // What the page has not read is thrown away; the close goes after the write under way.
      const bool writing = outbox_.size() > 1;
      outbox_.resize(writing ? 1 : 0);
      queued_bytes_ = writing ? outbox_.front().size() : 0;
      return Close(websocket::close_code::policy_error,
                   "the page does not read its replies: over " +
                       std::to_string(server_.limits_.max_queued_bytes) + " bytes waiting");
    }
    if (outbox_.size() == 1) WriteNext();
  }

  // Writes a whole message at once when nothing else is being written and the stream has no
  // operation under way (it writes frames of its own while reading): a reply then goes out with
  // one system call, and no completion has to come round the loop. False when nothing was taken;
  // what the socket took only in part is finished by a plain asynchronous write.
  bool WriteNow(const std::string& message) {
    if (reading_ || !outbox_.empty() || stage_ != Stage::kOpen) return false;
    // An unmasked, unfragmented text frame, as a server sends it.
    unsigned char header[10];
    size_t header_size = 2;
    header[0] = 0x81;
    const uint64_t size = message.size();
    if (size < 126) {
      header[1] = static_cast<unsigned char>(size);
    } else if (size <= 0xFFFF) {
      header[1] = 126;
      header_size = 4;
    } else {
      header[1] = 127;
      header_size = 10;
    }
    for (size_t i = 2; i < header_size; ++i)
      header[i] = static_cast<unsigned char>(size >> (8 * (header_size - 1 - i)));
    const std::array<asio::const_buffer, 2> frame{asio::buffer(header, header_size),
                                                  asio::buffer(message)};
    beast::error_code ec;
    const size_t written = ws_.next_layer().write_some(frame, ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) return false;
    if (ec) {
      End(ec.message());
      return true;
    }
    const size_t total = header_size + message.size();
    if (written == total) return true;
    std::string rest(reinterpret_cast<const char*>(header), header_size);
    rest += message;
    rest.erase(0, written);
    queued_bytes_ += rest.size();
    outbox_.push_back(std::move(rest));
    asio::async_write(
        ws_.next_layer(), asio::buffer(outbox_.front()),
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnWritten(ec); });
    return true;
  }

  // Sends a close frame after what is queued; the page has close_timeout to answer it.
  void Close(websocket::close_code code, const std::string& reason) {
    if (stage_ == Stage::kClosing || stage_ == Stage::kEnded) return;
    server_.Log("bridge: closing " + peer_ + ": " + reason);
    stage_ = Stage::kClosing;
    close_reason_ = CloseReason(code, reason);
    deadline_.expires_after(server_.limits_.close_timeout);
    deadline_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->End("no answer to the close");
    });
    if (outbox_.empty()) SendClose();
  }

  // The one way out. why: a line for the log, "" for an ending not worth one.
  void End(const std::string& why) {
    if (stage_ == Stage::kEnded) return;
    if (stage_ == Stage::kHandshake) --server_.half_open_;
    if (page_waiting_) *page_waiting_ = false;
    if (admitted_) {
      --server_.admitted_;
      server_.ui_.Post([server = &server_, id = id_] { server->hooks_.closed(id); });
    }
    stage_ = Stage::kEnded;
    deadline_.cancel();
    beast::error_code ignored;
    ws_.next_layer().shutdown(Socket::shutdown_both, ignored);
    ws_.next_layer().close(ignored);
    if (!why.empty()) server_.Log("bridge: " + peer_ + " ended: " + why);
    auto keep_alive_until_return = shared_from_this();
    server_.sessions_.erase(id_);
  }

 private:
  void OnRequest(beast::error_code ec) {
    if (ec) return End("unreadable handshake (" + ec.message() + ")");
    const auto& request = parser_.get();
    if (!websocket::is_upgrade(request))
      return RefuseHttp(http::status::bad_request, "this port speaks WebSocket only");
    const std::string host(request[http::field::host]);
    if (!IsLoopbackHost(host, server_.port_))
      return RefuseHttp(http::status::forbidden, "host '" + host + "' is not this loopback port");
    const std::string origin(request[http::field::origin]);
    if (origin.empty()) return RefuseHttp(http::status::forbidden, "no Origin header");
    if (!PeerAdmitted()) return;

    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
      response.set(http::field::server, "Brisken bridge");
    }));
    // The request is handed back to the stream with whatever came after it in the same read: a
    // page's first frame may already be there.
    std::ostringstream text;
    text << request;
    handshake_bytes_ = text.str() + beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    ws_.async_accept(asio::buffer(handshake_bytes_),
                     [self = shared_from_this(), origin](beast::error_code ec) {
                       self->OnUpgraded(ec, origin);
                     });
  }

  // The connecting program's account must be ours; one the system cannot tell is let in only
  // when the settings say so. False when refused (the refusal is under way).
  bool PeerAdmitted() {
    beast::error_code local_ec, remote_ec;
    const auto& socket = ws_.next_layer();
    const platform::PeerCheck peer = platform::CheckPeerAccount(
        Endpoint(socket.local_endpoint(local_ec)), Endpoint(socket.remote_endpoint(remote_ec)));
    if (peer.account == platform::PeerAccount::kOther) {
      RefuseHttp(http::status::forbidden,
                 "the connecting program runs as another account (" + peer.owner + ")");
      return false;
    }
    if (!local_ec && !remote_ec && peer.account == platform::PeerAccount::kSame) return true;
    const std::string untold = "the connecting program's account cannot be told" +
                               (peer.owner.empty() ? "" : " (" + peer.owner + ")");
    if (!server_.limits_.admit_unknown_peers) {
      RefuseHttp(http::status::forbidden, untold);
      return false;
    }
    server_.Log("bridge: " + peer_ + ": " + untold +
                "; let in, as UnknownPeers=Admit in section Bridge asks");
    return true;
  }

  // Even a refused page gets a WebSocket, closed with the reason, so that it can tell the user why.
  void OnUpgraded(beast::error_code ec, const std::string& origin) {
    handshake_bytes_.clear();
    if (ec) return End("handshake failed: " + ec.message());
    --server_.half_open_;
    stage_ = Stage::kDeciding;
    deadline_.cancel();
    // Only the close handshake has a deadline: a page on this computer that goes away closes its
    // socket, and a timer re-armed for every message would cost each call its time.
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = server_.limits_.close_timeout;
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws_.set_option(timeouts);
    ws_.read_message_max(server_.limits_.max_message_bytes);
    ws_.text(true);
    // Operations of the stream still wait for the loop; WriteNow's own write must not block.
    beast::error_code blocking_ec;
    ws_.next_layer().non_blocking(true, blocking_ec);
    if (blocking_ec) return End("cannot make the socket non-blocking: " + blocking_ec.message());
    Read();

    // The answer may wait for the user; the page is told so, and a question whose page has gone
    // is withdrawn.
    page_waiting_ = std::make_shared<std::atomic<bool>>(true);
    std::weak_ptr<Session> weak = shared_from_this();
    Impl* server = &server_;
    WaitingPage page;
    page.waiting = [flag = page_waiting_] { return flag->load(); };
    page.asking = [server, weak] {
      server->PostToNetwork([weak] {
        if (auto self = weak.lock()) self->Queue(EventAsking());
      });
    };
    server_.ui_.Post([server, weak, origin, page] {
      server->hooks_.admit(origin, page,
                           [server, weak, origin](bool allowed, const std::string& reason) {
                             server->PostToNetwork([weak, allowed, reason, origin] {
                               if (auto self = weak.lock())
                                 self->OnDecided(allowed, origin, reason);
                             });
                           });
    });
  }

  void OnDecided(bool allowed, const std::string& origin, const std::string& reason) {
    if (stage_ != Stage::kDeciding) return;
    page_waiting_.reset();
    if (!allowed) {
      return Close(websocket::close_code::policy_error, "origin refused: " + reason);
    }
    if (server_.admitted_ >= server_.limits_.max_connections) {
      return Close(
          websocket::close_code::try_again_later,
          "too many connections (at most " + std::to_string(server_.limits_.max_connections) + ")");
    }
    stage_ = Stage::kOpen;
    admitted_ = true;
    ++server_.admitted_;
    server_.Log("bridge: " + peer_ + " admitted for origin " + origin);
    Queue(EventReady());
    for (Request& request : held_) Serve(std::move(request));
    held_.clear();
  }

  void Read() {
    reading_ = true;
    ws_.async_read(buffer_,
                   [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    reading_ = false;
    if (ec == websocket::error::message_too_big)
      return End("message over " + std::to_string(server_.limits_.max_message_bytes) + " bytes");
    if (ec == websocket::error::closed) return End("");
    if (ec) return End(ec.message());
    if (stage_ == Stage::kClosing || ws_.got_binary()) {
      buffer_.consume(buffer_.size());
      if (stage_ == Stage::kClosing) return Read();  // the page's answer to our close comes next
      Close(websocket::close_code::unknown_data, "binary frames are not served; send JSON text");
      return Read();
    }
    // Read where it lies: the message is parsed before the buffer is used again.
    const auto message = buffer_.data();
    Request request;
    std::string error;
    const ParseStatus status =
        ParseRequest(std::string_view(static_cast<const char*>(message.data()), message.size()),
                     &request, &error);
    buffer_.consume(buffer_.size());
    if (status == ParseStatus::kMalformed) {
      Close(websocket::close_code::bad_payload, error);
      return Read();
    }
    // The next read is queued behind this request rather than started now: it would find nothing
    // yet, and its attempt would delay the reply. A request that pumps events still lets the page's
    // next calls in.
    asio::post(server_.ioc_, [self = shared_from_this()] { self->Read(); });
    if (status == ParseStatus::kRejected) {
      Queue(ReplyError(request.id, error));
    } else if (stage_ == Stage::kOpen) {
      Serve(std::move(request));
    } else if (held_.size() >= kHeldRequestLimit) {
      Close(websocket::close_code::policy_error,
            "more than " + std::to_string(kHeldRequestLimit) + " requests before admission");
    } else {
      held_.push_back(std::move(request));  // served once admitted, dropped if refused
    }
  }

  // On the UI thread's own loop a request is served at once: it is already on the right thread.
  void Serve(Request request) {
    if (server_.on_ui_loop()) return server_.hooks_.request(id_, request);
    server_.ui_.Post([server = &server_, id = id_, request = std::move(request)] {
      server->hooks_.request(id, request);
    });
  }

  void WriteNext() {
    ws_.async_write(
        asio::buffer(outbox_.front()),
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnWritten(ec); });
  }

  void OnWritten(beast::error_code ec) {
    if (stage_ == Stage::kEnded) return;
    queued_bytes_ -= outbox_.front().size();
    outbox_.pop_front();
    if (ec) return End(ec.message());
    if (!outbox_.empty()) return WriteNext();
    if (stage_ == Stage::kClosing) SendClose();
  }

  void SendClose() {
    ws_.async_close(close_reason_, [self = shared_from_this()](beast::error_code ec) {
      self->End(ec ? "close: " + ec.message() : "");
    });
  }

  void RefuseHttp(http::status status, const std::string& why) {
    server_.Log("bridge: refused " + peer_ + ": " + why);
    auto response = std::make_shared<http::response<http::string_body>>(status, 11);
    response->set(http::field::content_type, "text/plain; charset=utf-8");
    response->body() = why + "\n";
    response->keep_alive(false);
    response->prepare_payload();
    http::async_write(
        ws_.next_layer(), *response,
        [self = shared_from_this(), response](beast::error_code, size_t) { self->End(""); });
  }

  Impl& server_;
  ConnectionId id_;
  std::string peer_;
  // A plain socket: the deadlines are the session's own timer, and nothing is re-armed per message.
  websocket::stream<Socket> ws_;
  asio::steady_timer deadline_;
  beast::flat_buffer buffer_;
  http::request_parser<http::empty_body> parser_;
  std::string handshake_bytes_;
  std::shared_ptr<std::atomic<bool>> page_waiting_;  // while the origin is being decided
  std::vector<Request> held_;  // requests that came before the origin was decided
  std::deque<std::string> outbox_;
  size_t queued_bytes_ = 0;
  websocket::close_reason close_reason_;
  Stage stage_ = Stage::kHandshake;
  bool admitted_ = false;
  bool reading_ = false;  // the stream's read is under way (it may write a pong or a close)
};

bool WsServer::Impl::AddAcceptor(Acceptor acceptor, std::string* error) {
  beast::error_code ec;
  const tcp::endpoint local = acceptor.local_endpoint(ec);
  if (ec || !local.address().is_loopback()) {
    *error =
        ec ? "cannot read the socket's address: " + ec.message()
           : "refusing to serve on " + local.address().to_string() + ", not a loopback address";
    return false;
  }
  port_ = local.port();
  acceptors_.push_back(std::make_unique<Acceptor>(std::move(acceptor)));
  return true;
}

void WsServer::Impl::DropOldestHalfOpen() {
  for (auto& [id, session] : sessions_) {
    if (session->stage() == Session::Stage::kHandshake) {
      session->End("dropped: too many handshakes in progress, this one the oldest");
      return;
    }
  }
}

void WsServer::Impl::Accept(Acceptor& acceptor) {
  acceptor.async_accept([this, &acceptor](beast::error_code ec, Socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (!ec) {
      if (half_open_ >= limits_.max_half_open) DropOldestHalfOpen();
      // Messages are small and answered one by one: waiting to fill a segment only adds
      // delay.
      beast::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      const ConnectionId id = next_id_++;
      auto session = std::make_shared<Session>(*this, id, std::move(socket));
      sessions_.emplace(id, session);
      session->Start();
    }
    Accept(acceptor);
  });
}

void WsServer::Impl::Tick() {
  ticker_->expires_after(limits_.tick_interval);
  ticker_->async_wait([this](beast::error_code ec) {
    if (ec) return;
    if (hooks_.tick && !tick_waiting_.exchange(true)) {
      ui_.Post([this] {
        tick_waiting_ = false;
        hooks_.tick();
      });
    }
    Tick();
  });
}

void WsServer::Impl::Send(ConnectionId connection, std::string message) {
  auto queue = [this, connection, message = std::move(message)]() mutable {
    auto it = sessions_.find(connection);
    if (it != sessions_.end()) it->second->Queue(std::move(message));
  };
  // Inside the network side's loop (a reply from the UI thread's own loop) this writes at once.
  if (ioc_.get_executor().running_in_this_thread()) return queue();
  PostToNetwork(std::move(queue));
}

void WsServer::Impl::Shutdown() {
  for (auto& acceptor : acceptors_) acceptor->close();
  if (ticker_) ticker_->cancel();
  while (!sessions_.empty()) sessions_.begin()->second->End("");
}

WsServer::WsServer(UiThread& ui, ServerHooks hooks, ServerLimits limits)
    : impl_(std::make_unique<Impl>(ui, std::move(hooks), limits)) {}

WsServer::~WsServer() { Stop(); }

bool WsServer::Listen(uint16_t port, std::string* error) {
  const asio::ip::address addresses[] = {asio::ip::make_address("127.0.0.1"),
                                         asio::ip::make_address("::1")};
  for (const auto& address : addresses) {
    beast::error_code ec;
    Acceptor acceptor(impl_->ioc_);
    const tcp::endpoint endpoint(address, port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec && address.is_v6()) acceptor.set_option(asio::ip::v6_only(true), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      // A system without IPv6 still serves 127.0.0.1.
      if (address.is_v6()) {
        impl_->Log("bridge: not listening on [::1]:" + std::to_string(port) + ": " + ec.message());
        continue;
      }
      *error = "cannot listen on " + address.to_string() + ":" + std::to_string(port) + ": " +
               ec.message();
      return false;
    }
    if (!impl_->AddAcceptor(std::move(acceptor), error)) return false;
    port = impl_->port_;  // [::1] takes the port 127.0.0.1 got
  }
  return true;
}

bool WsServer::Adopt(const platform::ListeningSocket& handed, std::string* error) {
  if (!handed.is_socket) {
    *error = "the handed-over descriptor " + std::to_string(handed.fd) + " is not a socket";
    return false;
  }
  beast::error_code ec;
  Acceptor acceptor(impl_->ioc_);
  acceptor.assign(handed.ipv6 ? tcp::v6() : tcp::v4(), handed.fd, ec);
  if (ec) {
    *error = "cannot take the handed-over socket: " + ec.message();
    return false;
  }
  return impl_->AddAcceptor(std::move(acceptor), error);
}

uint16_t WsServer::port() const { return impl_->port_; }

void WsServer::Start() {
  impl_->started_ = true;
  for (auto& acceptor : impl_->acceptors_) impl_->Accept(*acceptor);
  impl_->ticker_ = std::make_unique<asio::steady_timer>(impl_->ioc_);
  impl_->Tick();
  if (&impl_->ioc_ == &impl_->own_ioc_)
    impl_->thread_ = std::thread([impl = impl_.get()] { impl->ioc_.run(); });
}

void WsServer::Stop() {
  if (!impl_->started_) return;
  impl_->started_ = false;
  if (!impl_->thread_.joinable()) {
    // The UI thread's loop: it has stopped running, or this is that thread.
    impl_->Shutdown();
    return;
  }
  asio::post(impl_->ioc_, [impl = impl_.get()] {
    impl->Shutdown();
    impl->ioc_.stop();
  });
  impl_->thread_.join();
}

void WsServer::Send(ConnectionId connection, std::string message) {
  impl_->Send(connection, std::move(message));
}

}  // namespace brisken::bridge
