// Started on demand: the service manager holds the listening socket and starts brisken-cli bridge
// at the first connection, handing the socket over as descriptor 3. This harness does what the
// service manager does, so the page's first connection is already waiting when the agent starts.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "bridge/bridge_settings.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/bridge/ws_client.h"
#include "tests/support/temp_dir.h"

namespace brisken::testing {
namespace {

// Starts "brisken-cli bridge" the way a socket unit does; its stderr goes to log_path.
pid_t StartActivated(int listen_fd, const TempDir& home, const std::string& log_path) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  dup2(listen_fd, 3);
  if (listen_fd != 3) close(listen_fd);
  const std::string own_pid = std::to_string(getpid());
  setenv("LISTEN_PID", own_pid.c_str(), 1);
  setenv("LISTEN_FDS", "1", 1);
  setenv("HOME", home.path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", home.Sub("config").c_str(), 1);
  setenv("XDG_CACHE_HOME", home.Sub("cache").c_str(), 1);
  setenv("XDG_DATA_HOME", home.Sub("data").c_str(), 1);
  setenv("BRISKEN_WINDIR", home.Sub("windows").c_str(), 1);
  if (!freopen(log_path.c_str(), "w", stderr) || !freopen("/dev/null", "r", stdin)) _exit(126);
  execl(BRISKEN_CLI, BRISKEN_CLI, "bridge", static_cast<char*>(nullptr));
  _exit(127);
}

TEST(ActivationTest, TheAgentStartedWithAHandedOverSocketAnswersTheFirstConnection) {
  TempDir home;
  home.WriteFile("windows/ZamtLocal.ini", "");
  ASSERT_TRUE(bridge::RememberAllowedOrigin(home.Sub("windows/ZamtLocal.ini"), kPageOrigin));
  uint16_t port = 0;
  const int listen_fd = ListenOnLoopback(&port);
  ASSERT_GE(listen_fd, 0);

  WsClient page;  // connects before the agent exists; the handshake waits in the backlog
  const pid_t agent = StartActivated(listen_fd, home, home.Sub("agent.log"));
  close(listen_fd);
  ASSERT_GT(agent, 0);
  const WsClient::Handshake handshake = page.Connect(port, kPageOrigin);
  std::optional<nlohmann::json> ready = handshake.upgraded ? page.Receive() : std::nullopt;
  const auto reply = page.Call({{"id", 1}, {"op", "create"}});

  kill(agent, SIGTERM);
  int status = 0;
  waitpid(agent, &status, 0);
  const std::string log = ReadFileBytes(home.Sub("agent.log"));
  ASSERT_TRUE(handshake.upgraded) << handshake.error << "\n" << log;
  ASSERT_TRUE(ready);
  EXPECT_EQ((*ready)["event"], "Ready");
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["ok"], true);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
  EXPECT_NE(log.find("admitted for origin " + std::string(kPageOrigin)), std::string::npos) << log;
}

}  // namespace
}  // namespace brisken::testing
