// upload-sink: the floor's server. Accepts connections on a loopback port, reads each HTTP request
// with its Content-Length body, throws the body away and answers a short successful reply, keeping
// the connection alive: with the one field an agent needs from the page (a transaction, a
// location, an assignment's fields), so that the agent itself can upload a claim to it. Prints
// "listening on 127.0.0.1:PORT" first.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// The reply to a request whose head is head.
std::string ReplyTo(const std::string& head) {
  std::string path = head.substr(0, head.find("\r\n"));
  std::string body = "Status:SUCCESS\t";
  if (path.find("BeginAttachmentTransaction") != std::string::npos) {
    body += "TransactionGUID:{00000000-0000-4000-8000-000000000001}\t";
  } else if (path.find("WriteFile") != std::string::npos) {
    body += "Location:F00000000-0000-4000-8000-000000000002\t";
  } else if (path.find("ReadAssignment.asp") != std::string::npos) {
    body += "ClaimNumber:C\tPolicyNumber:P\tCompanyName:N\t";
  }
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

bool SendAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t put = ::send(fd, data, n, MSG_NOSIGNAL);
    if (put <= 0) return false;
    data += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

void Serve(int fd) {
  std::string pending;
  char buffer[1 << 16];
  for (;;) {
    size_t end = pending.find("\r\n\r\n");
    while (end == std::string::npos) {
      ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) {
        ::close(fd);
        return;
      }
      pending.append(buffer, static_cast<size_t>(got));
      end = pending.find("\r\n\r\n");
    }
    long long length = 0;
    for (const char* key : {"Content-Length:", "content-length:"}) {
      size_t at = pending.find(key);
      if (at != std::string::npos && at < end) length = std::atoll(pending.c_str() + at + 15);
    }
    long long body = static_cast<long long>(pending.size() - end - 4);
    const std::string reply = ReplyTo(pending.substr(0, end));
    pending.erase(0, end + 4);
    if (body >= length) {
      pending.erase(0, static_cast<size_t>(length));
    } else {
      pending.clear();
      for (long long left = length - body; left > 0;) {
        ssize_t got = ::recv(fd, buffer, std::min<long long>(left, sizeof buffer), 0);
        if (got <= 0) {
          ::close(fd);
          return;
        }
        left -= got;
      }
    }
    if (!SendAll(fd, reply.data(), reply.size())) {
      ::close(fd);
      return;
    }
  }
}

}  // namespace

int main() {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(listener, 16) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("upload-sink");
    return 1;
  }
  std::printf("listening on 127.0.0.1:%d\n", ntohs(addr.sin_port));
  std::fflush(stdout);
  for (;;) {
    int fd = ::accept(listener, nullptr, nullptr);
    if (fd >= 0) std::thread(Serve, fd).detach();
  }
}
