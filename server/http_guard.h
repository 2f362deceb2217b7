// What the server refuses before a request reaches a page, over the HTTP library's own checks:
// requests whose framing two parties could read two ways (RFC 9112), and connections that hold a
// place without using it.
#pragma once

#include <microhttpd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace dataup {

struct Refusal {
  unsigned status;
  std::string message;
};

// Why the request whose headers have arrived must be refused, or nullopt. url: as the library
// passes it, decoded by DecodeUrl.
std::optional<Refusal> CheckFraming(MHD_Connection* c, const char* version, const std::string& url);

// The library's URL decoder, but "%00" stays as it is, so that CheckFraming sees it.
size_t DecodeUrl(void* cls, MHD_Connection* c, char* s);

// Called by the library with the request line's target as it arrived; notes where it ends, so
// that CheckFraming can tell a target cut short by a NUL. Returns nullptr (the request's state).
void* NoteTarget(void* cls, const char* uri, MHD_Connection* c);

// For a plain-HTTP server, called as the library takes a connection and before it reads: when
// the client opened with a TLS handshake, answers 400 on the socket itself and ends it, and
// returns true. The client speaks first and the listener takes a connection only once it has,
// so its first bytes are there to look at; nothing it sent ever reaches the library.
bool RefuseTls(int fd);

// Time limits and a cap per client address. A connection must deliver its request's headers
// within header_deadline of its start (or of the end of its last request), and a body must keep
// to min_body_rate after its first few seconds; one that does not is closed.
class ConnectionGuard {
 public:
  struct Limits {
    std::chrono::seconds header_deadline{20};
    long long min_body_rate = 1024;  // bytes a second
    int per_address = 64;
  };
  explicit ConnectionGuard(Limits limits);
  ~ConnectionGuard();
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;

  // False when addr already holds its share of connections.
  bool Admit(const sockaddr* addr);
  void Started(MHD_Connection* c);
  void Closed(MHD_Connection* c);
  // The headers of a request have arrived; body bytes arrive; the request was answered.
  void HeadersIn(MHD_Connection* c);
  void BodyIn(MHD_Connection* c, size_t bytes);
  void Answered(MHD_Connection* c);
  // A planned stall: the connection's times are not watched.
  void Exempt(MHD_Connection* c);

 private:
  struct Watched {
    std::string address;
    bool in_body = false;
    std::chrono::steady_clock::time_point since;
    long long body_bytes = 0;
    bool exempt = false;
  };
  void Run();

  Limits limits_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::map<MHD_Connection*, Watched> connections_;
  std::map<std::string, int> per_address_;
  std::thread sweeper_;
};

}  // namespace dataup
