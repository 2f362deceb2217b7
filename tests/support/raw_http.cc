/*
 * Sends raw bytes over one blocking socket and collects what comes back in buffered_, where
 * replies are cut out. ReadReply and ReadUntil both draw on Fill; ReadReply removes the reply it
 * returns, while ReadUntil leaves the text for a later read. WaitClosed reads the socket directly
 * and drops what it gets, so it belongs after the last reply of interest. An fd_ of -1 marks a
 * connection that failed or was closed, and sending or filling then returns false.
 */
#include "tests/support/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstdlib>

namespace brisken::testing {

RawConnection::RawConnection(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Close();
}

RawConnection::~RawConnection() { Close(); }

void RawConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RawConnection::Send(const std::string& bytes) {
  size_t done = 0;
  while (fd_ >= 0 && done < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection closed
    // by the server into a false result instead of a SIGPIPE that would end the test.
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return fd_ >= 0;
}

bool RawConnection::SendHead(const std::string& path, long long content_length) {
  return Send("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
              std::to_string(content_length) + "\r\n\r\n");
}

bool RawConnection::SendPost(const std::string& path, const std::string& body) {
  return SendHead(path, static_cast<long long>(body.size())) && Send(body);
}

// timeout_ms limits a single wait, so callers that loop start it afresh whenever bytes arrive.
bool RawConnection::Fill(int timeout_ms) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return false;
  char buf[65536];
  ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
  if (n <= 0) return false;
  buffered_.append(buf, static_cast<size_t>(n));
  return true;
}

bool RawConnection::ReadReply(int* status, std::string* body, int timeout_ms) {
  size_t end;
  while ((end = buffered_.find("\r\n\r\n")) == std::string::npos) {
    if (!Fill(timeout_ms)) return false;
  }
  // In "HTTP/1.1 200 OK" the status code starts at index 9.
  std::string head = buffered_.substr(0, end);
  *status = head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
  // Stays 0 when no Content-Length is found, and the body is then taken as empty. The search
  // starts after the status line and ignores case.
  long long length = 0;
  size_t at = 0;
  while ((at = head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    if (strncasecmp(head.c_str() + at, "Content-Length:", 15) == 0) {
      length = std::atoll(head.c_str() + at + 15);
    }
  }
  // The 4 covers the blank line: with end at 60 and a length of 10, it waits for 74 bytes.
  while (buffered_.size() < end + 4 + static_cast<size_t>(length)) {
    if (!Fill(timeout_ms)) return false;
  }
  *body = buffered_.substr(end + 4, static_cast<size_t>(length));
  // Bytes past this reply stay buffered as the start of the next one.
  buffered_.erase(0, end + 4 + static_cast<size_t>(length));
  return true;
}

bool RawConnection::ReadUntil(const std::string& text, int timeout_ms) {
  while (buffered_.find(text) == std::string::npos)
    if (!Fill(timeout_ms)) return false;
  return true;
}

bool RawConnection::WaitClosed(int timeout_ms) {
  while (fd_ >= 0) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    // A reset counts as closed, just like an orderly end.
    if (n <= 0) return true;
  }
  return true;
}

std::string PostOnce(int port, const std::string& path, const std::string& body, int* status) {
  RawConnection c(port);
  int code = 0;
  std::string reply;
  // The status is set before the body is read, so a reply cut short in its body gives "" together
  // with its real code.
  if (!c.SendPost(path, body) || !c.ReadReply(&code, &reply)) reply.clear();
  if (status != nullptr) *status = code;
  return reply;
}

}  // namespace brisken::testing
