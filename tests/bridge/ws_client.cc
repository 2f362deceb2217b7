/*
 * Plays a page's side of a WebSocket with blocking calls, so a test runs top to bottom on one
 * thread and the io_context is never run. Connect comes first; after it, requests go out as text
 * or binary messages and replies are read one at a time into a shared buffer. Every read goes
 * through Receive, which is also where the server's close code and reason are saved, so a close is
 * noticed only by reading.
 */
#include "tests/bridge/ws_client.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace brisken::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr int kReceiveTimeoutSeconds = 60;  // generous: the machine may be loaded

}  // namespace

// ws is built on ioc, so ioc must stay declared before it: members are destroyed in reverse order.
struct WsClient::Impl {
  asio::io_context ioc;
  websocket::stream<tcp::socket> ws{ioc};
  beast::flat_buffer buffer;
};

WsClient::WsClient() : impl_(std::make_unique<Impl>()) {}
WsClient::~WsClient() = default;

WsClient::Handshake WsClient::Connect(uint16_t port, const std::string& origin,
                                      const std::string& host) {
  Handshake result;
  beast::error_code ec;
  auto& socket = impl_->ws.next_layer();
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) {
    result.error = ec.message();
    return result;
  }
  // A read that never ends would hang the test: give up after a while (milliseconds on Windows).
#ifdef _WIN32
  const DWORD timeout = kReceiveTimeoutSeconds * 1000;
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO,
             reinterpret_cast<const char*>(&timeout), sizeof(timeout));
#else
  timeval timeout{kReceiveTimeoutSeconds, 0};
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
#endif
  // Must be set before the handshake, which runs it on the outgoing request. The stream keeps the
  // function, hence origin is captured by value.
  impl_->ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
    if (!origin.empty()) req.set(http::field::origin, origin);
  }));
  websocket::response_type response;
  // host changes only the Host header; the socket is already connected to 127.0.0.1.
  impl_->ws.handshake(response, host.empty() ? "127.0.0.1:" + std::to_string(port) : host, "/", ec);
  result.http_status = response.result_int();
  result.upgraded = !ec;
  if (ec) result.error = ec.message();
  return result;
}

bool WsClient::SendText(const std::string& text) {
  beast::error_code ec;
  impl_->ws.text(true);
  impl_->ws.write(asio::buffer(text), ec);
  return !ec;
}

bool WsClient::SendBinary(const std::string& bytes) {
  beast::error_code ec;
  impl_->ws.binary(true);
  impl_->ws.write(asio::buffer(bytes), ec);
  return !ec;
}

std::optional<nlohmann::json> WsClient::Receive() {
  beast::error_code ec;
  impl_->ws.read(impl_->buffer, ec);
  if (ec) {
    // The close frame counts even when the agent dropped the socket before our answer to it.
    if (impl_->ws.reason().code != websocket::close_code::none) {
      close_code_ = impl_->ws.reason().code;
      close_reason_ = std::string(impl_->ws.reason().reason.c_str());
    }
    return std::nullopt;
  }
  std::string text = beast::buffers_to_string(impl_->buffer.data());
  // read appends to the buffer, so without this the next message would be parsed glued to this
  // one.
  impl_->buffer.consume(impl_->buffer.size());
  return nlohmann::json::parse(text);
}

// The request needs an "id". Replies with another id are dropped.
std::optional<nlohmann::json> WsClient::Call(const nlohmann::json& request) {
  if (!Send(request)) return std::nullopt;
  for (;;) {
    std::optional<nlohmann::json> message = Receive();
    if (!message) return std::nullopt;
    if (message->contains("event")) {
      events_.push_back(*message);
      continue;
    }
    if ((*message)["id"] == request["id"]) return message;
  }
}

bool WsClient::WaitClosed() {
  while (Receive()) {
  }
  // A connection lost without a close frame leaves the code at 0 and gives false.
  return close_code_ != 0;
}

void WsClient::Close() {
  beast::error_code ec;
  impl_->ws.close(websocket::close_code::normal, ec);
}

}  // namespace brisken::testing
