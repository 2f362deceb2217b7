// Requests whose framing two readers could take two ways are refused and their connection closed
// at once (RFC 9112), and connections that hold a place without using it are closed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/dataup_server.h"
#include "tests/support/raw_http.h"

namespace {

using brisken::testing::DataupServer;
using brisken::testing::RawConnection;

const std::string kBegin = "/dataup/BeginAttachmentTransaction.asp";
const std::string kBody = "Code:BEGINTRANS\t";  // 16 bytes

std::string Request(const std::string& target, const std::vector<std::string>& headers,
                    const std::string& body = kBody) {
  std::string out = "POST " + target + " HTTP/1.1\r\n";
  for (const std::string& h : headers) out += h + "\r\n";
  return out + "\r\n" + body;
}

TEST(StrictHttp, AmbiguousRequestsAreRefusedAndTheirConnectionClosed) {
  // An idle time-out far beyond the test: a close is the server's answer, not its patience.
  DataupServer server({"--timeout", "600"});
  ASSERT_TRUE(server.running());
  const std::string chunked = "10\r\n" + kBody + "\r\n0\r\n\r\n";
  const std::string nul(1, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    int status;
  };
  const std::vector<Case> cases = {
      {"Content-Length and Transfer-Encoding",
       Request(kBegin, {"Host: x", "Content-Length: 5", "Transfer-Encoding: chunked"}, chunked),
       400},
      {"two Content-Lengths",
       Request(kBegin, {"Host: x", "Content-Length: 16", "Content-Length: 5"}), 400},
      {"space before the colon",
       Request(kBegin, {"Host: x", "Transfer-Encoding : chunked", "Content-Length: 16"}), 400},
      {"NUL in the path",
       Request(kBegin + std::string(1, '\0') + "x", {"Host: x", "Content-Length: 16"}), 400},
      {"%00 in the path", Request(kBegin + "%00x", {"Host: x", "Content-Length: 16"}), 400},
      {"HTTP/1.1 without Host", Request(kBegin, {"Content-Length: 16"}), 400},
      {"two Hosts", Request(kBegin, {"Host: x", "Host: y", "Content-Length: 16"}), 400},
      // Header values reach the server as C strings: a NUL would hide the rest of its line.
      {"NUL inside Content-Length", Request(kBegin, {"Host: x", "Content-Length: 1" + nul + "6"}),
       400},
      {"NUL inside the last header", Request(kBegin, {"Content-Length: 16", "Host: x" + nul + "y"}),
       400},
      {"CR inside a header value", Request(kBegin, {"Host: x", "X-A: a\rb", "Content-Length: 16"}),
       400},
      {"folded header line", Request(kBegin, {"Host: x", "X-A: a", " b", "Content-Length: 16"}),
       400},
      {"unknown transfer coding", Request(kBegin, {"Host: x", "Transfer-Encoding: foo"}, chunked),
       501},
      // The library would take a chunk size of 2^64-1 and wait for its bytes; a body must say its
      // length instead, so chunks are refused before any is read, well-formed ones too.
      {"chunk size 2^64-1",
       Request(kBegin, {"Host: x", "Transfer-Encoding: chunked"}, "FFFFFFFFFFFFFFFF\r\n" + kBody),
       411},
      {"chunk size past 64 bits",
       Request(kBegin, {"Host: x", "Transfer-Encoding: chunked"}, "10000000000000010\r\n" + kBody),
       411},
      {"well-formed chunks", Request(kBegin, {"Host: x", "Transfer-Encoding: chunked"}, chunked),
       411},
      // The start of a TLS ClientHello: a handshake record, no line end for the library to wait on.
      {"TLS on the plain port",
       std::string("\x16\x03\x01\x00\xc8\x01\x00\x00\xc4\x03\x03", 11) + std::string(64, 'r'), 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection conn(server.port());
    ASSERT_TRUE(conn.Send(c.bytes));
    int status = 0;
    std::string reply;
    ASSERT_TRUE(conn.ReadReply(&status, &reply, 10000));
    EXPECT_EQ(status, c.status) << reply;
    EXPECT_TRUE(conn.WaitClosed(10000));
  }
  // None of them began a transaction, openly or hidden behind the first.
  EXPECT_TRUE(server.Dump()["transactions"].empty());
}

// A connection from a given loopback address, for the cap per address.
int ConnectFrom(const char* source, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  inet_pton(AF_INET, source, &from.sin_addr);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// How many of fds the server closes, without sending anything, within timeout_ms. The server takes
// connections on several event loops, so which of them it counts last is not known.
int ClosedAmong(const std::vector<int>& fds, int timeout_ms) {
  std::vector<pollfd> polled;
  for (int fd : fds) polled.push_back({fd, POLLIN, 0});
  ::poll(polled.data(), polled.size(), timeout_ms);
  ::poll(polled.data(), polled.size(), 200);  // any other close that is on its way
  int closed = 0;
  for (const pollfd& p : polled) {
    char c;
    if ((p.revents & (POLLIN | POLLHUP)) != 0 && ::recv(p.fd, &c, 1, MSG_DONTWAIT) == 0) ++closed;
  }
  return closed;
}

TEST(SlowClients, OneAddressCannotTakeEveryConnection) {
  DataupServer server({"--timeout", "600", "--max-connections", "10", "--max-per-address", "3"});
  ASSERT_TRUE(server.running());
  std::vector<int> from_one;
  for (int i = 0; i < 4; ++i) from_one.push_back(ConnectFrom("127.0.0.2", server.port()));
  for (int fd : from_one) ASSERT_GE(fd, 0);
  EXPECT_EQ(ClosedAmong(from_one, 10000), 1) << "four connections from one address, three allowed";
  // Everyone else still gets in.
  std::string reply =
      brisken::testing::PostOnce(server.port(), "/dataup/ReadMIE.asp", "GUID:{X}\t");
  EXPECT_NE(reply.find("Status:"), std::string::npos);
  for (int fd : from_one) ::close(fd);
}

TEST(SlowClients, HeadersAndBodiesThatTrickleAreCutOff) {
  DataupServer server({"--timeout", "600", "--header-timeout", "2", "--min-body-rate", "1000"});
  ASSERT_TRUE(server.running());
  RawConnection headers(server.port());
  ASSERT_TRUE(headers.Send("POST " + kBegin + " HTTP/1.1\r\nHost: x\r\n"));
  RawConnection body(server.port());
  ASSERT_TRUE(body.SendHead(kBegin, 100000));
  ASSERT_TRUE(body.Send("Code:"));
  // Far below the idle time-out, each is closed.
  EXPECT_TRUE(headers.WaitClosed(30000));
  EXPECT_TRUE(body.WaitClosed(30000));
  EXPECT_TRUE(server.Dump()["transactions"].empty());
}

}  // namespace
