// Only the user's own account may use the door: a program run as another local account is turned
// away before its Origin is even looked at, however well it forges one.
#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/bridge/bridge_fixture.h"
#include "tests/bridge/ws_client.h"

namespace brisken::testing {
namespace {

constexpr uid_t kNobody = 65534;

// Sends request to 127.0.0.1:port from a child running as account uid; returns the HTTP status
// of the answer (0 when there was none).
int StatusAsAccount(uid_t uid, uint16_t port, const std::string& request) {
  int channel[2];
  if (pipe(channel) != 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe calls from here on: the parent has threads.
    char answer[512] = {};
    // The socket is made after the switch: it belongs to the account that creates it.
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(1);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      const ssize_t got = read(fd, answer, sizeof(answer) - 1);
      if (got > 0 && write(channel[1], answer, static_cast<size_t>(got)) < 0) _exit(2);
    }
    _exit(0);
  }
  close(channel[1]);
  char answer[512] = {};
  const ssize_t got = read(channel[0], answer, sizeof(answer) - 1);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // "HTTP/1.1 403 Forbidden"
  return got > 12 ? std::atoi(answer + 9) : 0;
}

class AccountTest : public BridgeFixture {};

TEST_F(AccountTest, AnotherAccountIsRefusedWhateverItsOrigin) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another account";
  AllowOrigin(kPageOrigin);
  StartBridge();
  const std::string request =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: " +
      kPageOrigin + "\r\n\r\n";
  EXPECT_EQ(StatusAsAccount(kNobody, port(), request), 403);
  EXPECT_TRUE(WaitForLog("another account (uid 65534)"));
  EXPECT_EQ(ObjectCount(), 0u);
  // The same request from this account gets in.
  EXPECT_EQ(StatusAsAccount(geteuid(), port(), request), 101);
}

}  // namespace
}  // namespace brisken::testing
