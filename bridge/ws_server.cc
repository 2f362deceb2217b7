#include "bridge/ws_server.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <deque>
#include <map>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "bridge/origin_policy.h"

namespace brisken::bridge {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr size_t kHeaderLimit = 8192;
constexpr size_t kCloseReasonLimit = 123;  // what fits in a close frame

websocket::close_reason CloseReason(websocket::close_code code, std::string reason) {
  if (reason.size() > kCloseReasonLimit) reason.resize(kCloseReasonLimit);
  return websocket::close_reason(code, reason);
}

}  // namespace

class WsServer::Impl {
 public:
  class Session;

  Impl(UiThread& ui, ServerHooks hooks, ServerLimits limits)
      : ui_(ui), hooks_(std::move(hooks)), limits_(limits) {}

  void Log(const std::string& line) {
    if (hooks_.log) hooks_.log(line);
  }

  bool AddAcceptor(tcp::acceptor acceptor, std::string* error);
  void Accept(tcp::acceptor& acceptor);
  void Tick();
  void Send(ConnectionId connection, std::string message);

  UiThread& ui_;
  ServerHooks hooks_;
  ServerLimits limits_;
  asio::io_context ioc_;
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors_;
  uint16_t port_ = 0;
  std::thread thread_;
  std::unique_ptr<asio::steady_timer> ticker_;
  std::atomic<bool> tick_waiting_{false};
  // Network thread only.
  std::map<ConnectionId, std::shared_ptr<Session>> sessions_;
  int admitted_ = 0;
  ConnectionId next_id_ = 1;
};

class WsServer::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Impl& server, ConnectionId id, tcp::socket socket)
      : server_(server), id_(id), ws_(std::move(socket)) {}

  void Start() {
    beast::get_lowest_layer(ws_).expires_after(server_.limits_.handshake_timeout);
    parser_.header_limit(kHeaderLimit);
    parser_.body_limit(0);
    http::async_read(ws_.next_layer(), buffer_, parser_,
                     [self = shared_from_this()](beast::error_code ec, size_t) {
                       self->OnHandshakeRequest(ec);
                     });
  }

  void Queue(std::string message) {
    if (closing_) return;
    outbox_.push_back(std::move(message));
    if (outbox_.size() == 1) WriteNext();
  }

  // Sends a close frame after what is queued, then drops the connection.
  void Close(websocket::close_code code, const std::string& reason) {
    if (closing_) return;
    closing_ = true;
    close_reason_ = CloseReason(code, reason);
    if (outbox_.empty()) SendClose();
  }

  void Abort() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  std::string Peer() const {
    beast::error_code ec;
    auto endpoint = beast::get_lowest_layer(ws_).socket().remote_endpoint(ec);
    if (ec) return "connection " + std::to_string(id_);
    return "connection " + std::to_string(id_) + " from " + endpoint.address().to_string() + ":" +
           std::to_string(endpoint.port());
  }

  void OnHandshakeRequest(beast::error_code ec) {
    if (ec) {
      server_.Log("bridge: refused " + Peer() + ": unreadable handshake (" + ec.message() + ")");
      return Finish();
    }
    const auto& request = parser_.get();
    if (!websocket::is_upgrade(request))
      return RefuseHttp(http::status::bad_request, "this port speaks WebSocket only");
    const std::string host(request[http::field::host]);
    if (!IsLoopbackHostHeader(host))
      return RefuseHttp(http::status::forbidden, "host '" + host + "' is not this loopback port");
    const std::string origin(request[http::field::origin]);
    if (origin.empty()) return RefuseHttp(http::status::forbidden, "no Origin header");

    // The question may wait for the user; the handshake timer must not cut it short.
    beast::get_lowest_layer(ws_).expires_never();
    std::weak_ptr<Session> weak = shared_from_this();
    Impl* server = &server_;
    server_.ui_.Post([server, weak, origin] {
      std::string reason;
      const bool allowed = server->hooks_.admit(origin, &reason);
      asio::post(server->ioc_, [weak, allowed, reason, origin] {
        if (auto self = weak.lock()) self->OnAdmission(allowed, origin, reason);
      });
    });
  }

  bool IsLoopbackHostHeader(const std::string& host) const {
    return IsLoopbackHost(host, server_.port_);
  }

  void OnAdmission(bool allowed, const std::string& origin, const std::string& reason) {
    beast::get_lowest_layer(ws_).expires_after(server_.limits_.handshake_timeout);
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
      response.set(http::field::server, "Brisken bridge");
    }));
    websocket::close_code code = websocket::close_code::none;
    std::string why;
    if (!allowed) {
      code = websocket::close_code::policy_error;
      why = "origin refused: " + reason;
    } else if (server_.admitted_ >= server_.limits_.max_connections) {
      code = websocket::close_code::try_again_later;
      why =
          "too many connections (at most " + std::to_string(server_.limits_.max_connections) + ")";
    }
    if (code == websocket::close_code::none) {
      admitted_ = true;
      ++server_.admitted_;
      server_.Log("bridge: " + Peer() + " admitted for origin " + origin);
    } else {
      server_.Log("bridge: refused " + Peer() + ": " + why);
    }
    // A refused page still gets a WebSocket, closed at once with the reason, so that the page can
    // tell the user why; nothing it sends is ever read.
    ws_.async_accept(parser_.get(), [self = shared_from_this(), code, why](beast::error_code ec) {
      self->OnAccepted(ec, code, why);
    });
  }

  void OnAccepted(beast::error_code ec, websocket::close_code refusal, const std::string& why) {
    if (ec) {
      server_.Log("bridge: handshake with " + Peer() + " failed: " + ec.message());
      return Finish();
    }
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    if (refusal != websocket::close_code::none) return Close(refusal, why);
    ws_.read_message_max(server_.limits_.max_message_bytes);
    ws_.text(true);
    Queue(EventReady());
    Read();
  }

  void Read() {
    ws_.async_read(buffer_,
                   [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec == websocket::error::message_too_big) {
      server_.Log("bridge: closed " + Peer() + ": message over " +
                  std::to_string(server_.limits_.max_message_bytes) + " bytes");
      return Finish();  // the stream has sent close code 1009 itself
    }
    if (ec) return Finish();
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    if (closing_) return Read();
    Request request;
    std::string error;
    switch (ParseRequest(text, &request, &error)) {
      case ParseStatus::kMalformed:
        server_.Log("bridge: closed " + Peer() + ": " + error);
        return Close(websocket::close_code::bad_payload, error);
      case ParseStatus::kRejected:
        server_.ui_.Post([server = &server_, id = id_, reply = ReplyError(request.id, error)] {
          server->Send(id, reply);
        });
        break;
      case ParseStatus::kOk:
        server_.ui_.Post([server = &server_, id = id_, request = std::move(request)] {
          server->hooks_.request(id, request);
        });
        break;
    }
    Read();
  }

  void WriteNext() {
    ws_.async_write(
        asio::buffer(outbox_.front()),
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnWritten(ec); });
  }

  void OnWritten(beast::error_code ec) {
    outbox_.pop_front();
    if (ec) return Abort();
    if (!outbox_.empty()) return WriteNext();
    if (closing_) SendClose();
  }

  void SendClose() {
    ws_.async_close(close_reason_, [self = shared_from_this()](beast::error_code) {});
  }

  void RefuseHttp(http::status status, const std::string& why) {
    server_.Log("bridge: refused " + Peer() + ": " + why);
    auto response = std::make_shared<http::response<http::string_body>>(status, 11);
    response->set(http::field::content_type, "text/plain; charset=utf-8");
    response->body() = why + "\n";
    response->keep_alive(false);
    response->prepare_payload();
    http::async_write(ws_.next_layer(), *response,
                      [self = shared_from_this(), response](beast::error_code, size_t) {
                        beast::error_code ignored;
                        beast::get_lowest_layer(self->ws_).socket().shutdown(
                            tcp::socket::shutdown_both, ignored);
                        self->Finish();
                      });
  }

  // The connection is over: forget it, and tell the UI thread if it was admitted.
  void Finish() {
    if (finished_) return;
    finished_ = true;
    if (admitted_) {
      --server_.admitted_;
      server_.ui_.Post([server = &server_, id = id_] { server->hooks_.closed(id); });
    }
    auto keep_alive_until_return = shared_from_this();
    server_.sessions_.erase(id_);
  }

  Impl& server_;
  ConnectionId id_;
  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  http::request_parser<http::empty_body> parser_;
  std::deque<std::string> outbox_;
  websocket::close_reason close_reason_;
  bool closing_ = false;
  bool admitted_ = false;
  bool finished_ = false;
};

bool WsServer::Impl::AddAcceptor(tcp::acceptor acceptor, std::string* error) {
  beast::error_code ec;
  const tcp::endpoint local = acceptor.local_endpoint(ec);
  if (ec || !local.address().is_loopback()) {
    *error =
        ec ? "cannot read the socket's address: " + ec.message()
           : "refusing to serve on " + local.address().to_string() + ", not a loopback address";
    return false;
  }
  port_ = local.port();
  acceptors_.push_back(std::make_unique<tcp::acceptor>(std::move(acceptor)));
  return true;
}

void WsServer::Impl::Accept(tcp::acceptor& acceptor) {
  acceptor.async_accept(
      asio::make_strand(ioc_), [this, &acceptor](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (!ec) {
          // Half-open handshakes count too, so a flood cannot pile up sockets while one is asked
          // about.
          if (sessions_.size() >= static_cast<size_t>(4 * limits_.max_connections)) {
            Log("bridge: refused a connection: too many handshakes in progress");
          } else {
            // Messages are small and answered one by one: waiting to fill a segment only adds
            // delay.
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            const ConnectionId id = next_id_++;
            auto session = std::make_shared<Session>(*this, id, std::move(socket));
            sessions_.emplace(id, session);
            session->Start();
          }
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
  asio::post(ioc_, [this, connection, message = std::move(message)]() mutable {
    auto it = sessions_.find(connection);
    if (it != sessions_.end()) it->second->Queue(std::move(message));
  });
}

WsServer::WsServer(UiThread& ui, ServerHooks hooks, ServerLimits limits)
    : impl_(std::make_unique<Impl>(ui, std::move(hooks), limits)) {}

WsServer::~WsServer() { Stop(); }

bool WsServer::Listen(uint16_t port, std::string* error) {
  const asio::ip::address addresses[] = {asio::ip::make_address("127.0.0.1"),
                                         asio::ip::make_address("::1")};
  for (const auto& address : addresses) {
    beast::error_code ec;
    tcp::acceptor acceptor(impl_->ioc_);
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

bool WsServer::Adopt(int fd, std::string* error) {
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    *error = "the handed-over descriptor " + std::to_string(fd) + " is not a socket";
    return false;
  }
  beast::error_code ec;
  tcp::acceptor acceptor(impl_->ioc_);
  acceptor.assign(address.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), fd, ec);
  if (ec) {
    *error = "cannot take the handed-over socket: " + ec.message();
    return false;
  }
  return impl_->AddAcceptor(std::move(acceptor), error);
}

uint16_t WsServer::port() const { return impl_->port_; }

void WsServer::Start() {
  for (auto& acceptor : impl_->acceptors_) impl_->Accept(*acceptor);
  impl_->ticker_ = std::make_unique<asio::steady_timer>(impl_->ioc_);
  impl_->Tick();
  impl_->thread_ = std::thread([impl = impl_.get()] { impl->ioc_.run(); });
}

void WsServer::Stop() {
  if (!impl_->thread_.joinable()) return;
  asio::post(impl_->ioc_, [impl = impl_.get()] {
    for (auto& acceptor : impl->acceptors_) acceptor->close();
    if (impl->ticker_) impl->ticker_->cancel();
    auto sessions = impl->sessions_;
    for (auto& [id, session] : sessions) session->Abort();
    impl->ioc_.stop();
  });
  impl_->thread_.join();
}

void WsServer::Send(ConnectionId connection, std::string message) {
  impl_->Send(connection, std::move(message));
}

}  // namespace brisken::bridge
