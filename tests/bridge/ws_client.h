// A WebSocket client for the bridge's tests: it sends the Host and Origin a test chooses and
// reports what a page would see (HTTP status of a declined handshake, close code and reason).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace brisken::testing {

class WsClient {
 public:
  WsClient();
  ~WsClient();

  struct Handshake {
    bool upgraded = false;
    int http_status = 0;  // of a declined handshake
    std::string error;
  };
  // host: the Host header ("" = 127.0.0.1:port); origin: "" sends none.
  Handshake Connect(uint16_t port, const std::string& origin, const std::string& host = "");

  bool SendText(const std::string& text);
  bool SendBinary(const std::string& bytes);
  bool Send(const nlohmann::json& message) { return SendText(message.dump()); }

  // The next message; nullopt when the connection closed (see close_code/close_reason) or nothing
  // arrived within the generous time-out.
  std::optional<nlohmann::json> Receive();
  // Reads until the reply with this id, keeping events seen on the way in events().
  std::optional<nlohmann::json> Call(const nlohmann::json& request);
  // Reads messages until the connection closes; true when it did.
  bool WaitClosed();
  void Close();

  int close_code() const { return close_code_; }
  const std::string& close_reason() const { return close_reason_; }
  const std::vector<nlohmann::json>& events() const { return events_; }
  void ClearEvents() { events_.clear(); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int close_code_ = 0;
  std::string close_reason_;
  std::vector<nlohmann::json> events_;
};

}  // namespace brisken::testing
