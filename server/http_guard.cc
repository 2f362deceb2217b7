#include "server/http_guard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace dataup {
namespace {

using Clock = std::chrono::steady_clock;

struct Line {
  const char* key;
  const char* value_end;
};

struct Headers {
  std::vector<std::string> content_length, transfer_encoding;
  int host = 0;
  bool bad_name = false;
  bool bad_value = false;
  std::vector<Line> lines;
};

MHD_Result Collect(void* cls, MHD_ValueKind, const char* key, size_t key_size, const char* value,
                   size_t value_size) {
  auto* h = static_cast<Headers*>(cls);
  std::string name = key ? std::string(key, key_size) : "";
  if (name.empty() || name.find_first_of(" \t") != std::string::npos) h->bad_name = true;
  std::string_view text = value ? std::string_view(value, value_size) : std::string_view();
  if (text.find_first_of("\r\n") != std::string_view::npos) h->bad_value = true;
  if (key != nullptr && value != nullptr) h->lines.push_back({key, value + value_size});
  if (strcasecmp(name.c_str(), MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) {
    h->content_length.push_back(value ? value : "");
  } else if (strcasecmp(name.c_str(), MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0) {
    h->transfer_encoding.push_back(value ? value : "");
  } else if (strcasecmp(name.c_str(), MHD_HTTP_HEADER_HOST) == 0) {
    ++h->host;
  }
  return MHD_YES;
}

// The library hands header values over as C strings, so a NUL inside a line cuts its value short
// and hides the rest of the line: "Content-Length: 1\0" "6" reads as 1. The lines lie one after
// the other in the library's read buffer, so what follows a value up to the next line's name can
// be looked at: only white space and the line's end (which the library overwrites with NULs)
// belong there; a folded line (obs-fold) leaves text there too. Behind the last line stand its end
// and the empty line, two bytes at least.
bool HiddenBytes(const std::vector<Line>& lines) {
  constexpr ptrdiff_t kMaxGap = 256;
  auto blank = [](char c) { return c == '\0' || c == '\r' || c == '\n' || c == ' ' || c == '\t'; };
  for (size_t i = 0; i < lines.size(); ++i) {
    const char* end = lines[i].value_end;
    if (i + 1 == lines.size()) return !blank(end[0]) || !blank(end[1]);
    const char* next = lines[i + 1].key;
    if (next < end || next - end > kMaxGap) return true;
    if (!std::all_of(end, next, blank)) return true;
  }
  return false;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string AddressOf(const sockaddr* addr) {
  char text[INET6_ADDRSTRLEN] = "";
  if (addr == nullptr) return "";
  if (addr->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, text, sizeof text);
  } else if (addr->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, text, sizeof text);
  }
  return text;
}

std::mutex g_targets_mu;
std::map<MHD_Connection*, const char*> g_target_ends;

}  // namespace

void* NoteTarget(void*, const char* uri, MHD_Connection* c) {
  std::lock_guard<std::mutex> lock(g_targets_mu);
  g_target_ends[c] = uri + std::strlen(uri);
  return nullptr;
}

std::optional<Refusal> CheckFraming(MHD_Connection* c, const char* version,
                                    const std::string& url) {
  const char* target_end = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_targets_mu);
    auto it = g_target_ends.find(c);
    if (it != g_target_ends.end()) {
      target_end = it->second;
      g_target_ends.erase(it);
    }
  }
  // The target ends where the space before the version was; a NUL ends it earlier.
  if (target_end != nullptr && version != nullptr && target_end + 1 != version) {
    return Refusal{MHD_HTTP_BAD_REQUEST, "A NUL in the path"};
  }
  Headers h;
  MHD_get_connection_values_n(c, MHD_HEADER_KIND, &Collect, &h);
  if (url.find('\0') != std::string::npos || url.find("%00") != std::string::npos) {
    return Refusal{MHD_HTTP_BAD_REQUEST, "A NUL in the path"};
  }
  if (h.bad_name) return Refusal{MHD_HTTP_BAD_REQUEST, "A header name with white space"};
  if (h.bad_value || HiddenBytes(h.lines)) {
    return Refusal{MHD_HTTP_BAD_REQUEST, "A header line with a NUL, a CR or a fold inside it"};
  }
  if (version != nullptr && std::strcmp(version, MHD_HTTP_VERSION_1_1) == 0 && h.host != 1) {
    return Refusal{MHD_HTTP_BAD_REQUEST, "HTTP/1.1 wants exactly one Host header"};
  }
  if (!h.transfer_encoding.empty() && !h.content_length.empty()) {
    return Refusal{MHD_HTTP_BAD_REQUEST, "Both Content-Length and Transfer-Encoding"};
  }
  for (const std::string& v : h.content_length) {
    if (v != h.content_length.front()) {
      return Refusal{MHD_HTTP_BAD_REQUEST, "Content-Length headers that differ"};
    }
  }
  if (h.transfer_encoding.size() > 1 ||
      (h.transfer_encoding.size() == 1 && strcasecmp(h.transfer_encoding[0].c_str(), "chunked"))) {
    return Refusal{MHD_HTTP_NOT_IMPLEMENTED, "Only the chunked transfer coding is understood"};
  }
  // The library reads chunk sizes itself and takes any that fits 64 bits, 2^64-1 too, then waits
  // for its bytes; nothing of it reaches us to refuse. No client of these pages sends chunks (the
  // agent and browsers' forms announce their length), so a body must carry its Content-Length.
  if (!h.transfer_encoding.empty()) {
    return Refusal{MHD_HTTP_LENGTH_REQUIRED,
                   "A request body must announce its length (Content-Length), not come in chunks"};
  }
  return std::nullopt;
}

size_t DecodeUrl(void*, MHD_Connection*, char* s) {
  char* out = s;
  for (const char* in = s; *in != '\0';) {
    int hi = in[0] == '%' ? Hex(in[1]) : -1;
    int lo = hi >= 0 ? Hex(in[2]) : -1;
    if (lo >= 0 && (hi | lo) != 0) {
      *out++ = static_cast<char>(hi * 16 + lo);
      in += 3;
    } else {
      *out++ = *in++;
    }
  }
  *out = '\0';
  return static_cast<size_t>(out - s);
}

bool RefuseTls(int fd) {
  // A TLS record starts with its type, 22 for a handshake, then the protocol's major version 3.
  unsigned char head[2];
  if (::recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT) != 2 || head[0] != 22 ||
      head[1] != 3) {
    return false;
  }
  // What was sent is read away first, so that the close does not reset the connection before the
  // client has read the answer.
  char drain[4096];
  while (::recv(fd, drain, sizeof drain, MSG_DONTWAIT) > 0) {
  }
  static const char kAnswer[] =
      "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Type: text/plain\r\n"
      "Content-Length: 40\r\n\r\nThis port speaks HTTP, not HTTPS (TLS).\n";
  ::send(fd, kAnswer, sizeof kAnswer - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_RDWR);
  return true;
}

ConnectionGuard::ConnectionGuard(Limits limits) : limits_(limits), sweeper_([this] { Run(); }) {}

ConnectionGuard::~ConnectionGuard() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  sweeper_.join();
}

bool ConnectionGuard::Admit(const sockaddr* addr) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = per_address_.find(AddressOf(addr));
  return it == per_address_.end() || it->second < limits_.per_address;
}

void ConnectionGuard::Started(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  std::string address = info ? AddressOf(info->client_addr) : "";
  bool over_cap;
  {
    std::lock_guard<std::mutex> lock(mu_);
    connections_[c] = {address, false, Clock::now(), 0, false};
    over_cap = ++per_address_[address] > limits_.per_address;
  }
  // Admit looks before the library takes a connection, but connections that several event loops
  // accept at the same moment can all pass it; the one past the cap is ended here.
  if (over_cap) {
    const MHD_ConnectionInfo* fd = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (fd != nullptr) ::shutdown(fd->connect_fd, SHUT_RDWR);
  }
}

void ConnectionGuard::Closed(MHD_Connection* c) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = connections_.find(c);
  if (it == connections_.end()) return;
  if (--per_address_[it->second.address] <= 0) per_address_.erase(it->second.address);
  connections_.erase(it);
}

void ConnectionGuard::HeadersIn(MHD_Connection* c) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = connections_.find(c);
  if (it != connections_.end()) it->second = {it->second.address, true, Clock::now(), 0, false};
}

void ConnectionGuard::BodyIn(MHD_Connection* c, size_t bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = connections_.find(c);
  if (it != connections_.end()) it->second.body_bytes += static_cast<long long>(bytes);
}

void ConnectionGuard::Answered(MHD_Connection* c) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = connections_.find(c);
  if (it != connections_.end()) it->second = {it->second.address, false, Clock::now(), 0, false};
}

void ConnectionGuard::Exempt(MHD_Connection* c) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = connections_.find(c);
  if (it != connections_.end()) it->second.exempt = true;
}

void ConnectionGuard::Run() {
  // A slow body gets this long before its rate counts.
  constexpr auto kGrace = std::chrono::seconds(5);
  std::unique_lock<std::mutex> lock(mu_);
  while (!stopping_) {
    cv_.wait_for(lock, std::chrono::seconds(1));
    auto now = Clock::now();
    for (auto& [c, w] : connections_) {
      auto age = now - w.since;
      bool late = !w.in_body && age > limits_.header_deadline;
      bool slow = w.in_body && age > kGrace &&
                  w.body_bytes < limits_.min_body_rate *
                                     std::chrono::duration_cast<std::chrono::seconds>(age).count();
      if (w.exempt || (!late && !slow)) continue;
      // Ending the socket makes the library close the connection on its own thread.
      const MHD_ConnectionInfo* info =
          MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
      if (info != nullptr) ::shutdown(info->connect_fd, SHUT_RDWR);
      w.since = now + std::chrono::hours(1);  // once
    }
  }
}

}  // namespace dataup
