// brisken-cli bridge as a user starts it on a fresh profile: it registers the poster beside it, and
// while one page's post waits on a server that never answers, other pages still get in and are
// served.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "bridge/bridge_settings.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/bridge/ws_client.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"

namespace brisken::testing {
namespace {

using nlohmann::json;

// brisken-cli bridge on a free port with a profile of its own under home.
class HeadlessAgent {
 public:
  explicit HeadlessAgent(const TempDir& home) : home_(home) {
    pid_ = fork();
    if (pid_ != 0) return;
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.Sub("config").c_str(), 1);
    setenv("XDG_CACHE_HOME", home.Sub("cache").c_str(), 1);
    setenv("XDG_DATA_HOME", home.Sub("data").c_str(), 1);
    setenv("BRISKEN_WINDIR", home.Sub("windows").c_str(), 1);
    setenv("PELLAM_STEP_TIMEOUT_MS", "600000", 1);  // a silent server holds a post for long
    if (!freopen(home.Sub("agent.out").c_str(), "w", stdout) ||
        !freopen(home.Sub("agent.log").c_str(), "w", stderr) || !freopen("/dev/null", "r", stdin))
      _exit(126);
    execl(BRISKEN_CLI, BRISKEN_CLI, "--yes", "bridge", "--port", "0", static_cast<char*>(nullptr));
    _exit(127);
  }
  ~HeadlessAgent() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  // The port it listens on, once it says so; 0 when it never does.
  uint16_t WaitForPort() {
    std::smatch match;
    const std::regex listening("listening on port (\\d+)");
    std::string out;
    WaitUntil([&] {
      out = ReadFileBytes(home_.Sub("agent.out"));
      return std::regex_search(out, match, listening);
    });
    return match.empty() ? 0 : static_cast<uint16_t>(std::stoi(match[1]));
  }
  std::string Log() const { return ReadFileBytes(home_.Sub("agent.log")); }

 private:
  const TempDir& home_;
  pid_t pid_ = -1;
};

TEST(HeadlessHostTest, APostToASilentServerHoldsUpNoOtherPage) {
  TempDir home;
  ASSERT_TRUE(bridge::RememberAllowedOrigin(home.Sub("windows/ZamtLocal.ini"), kPageOrigin));
  uint16_t silent_port = 0;
  const int silent = ListenOnLoopback(&silent_port);  // takes connections, never answers
  ASSERT_GE(silent, 0);
  HeadlessAgent agent(home);
  const uint16_t port = agent.WaitForPort();
  ASSERT_NE(port, 0) << agent.Log();

  WsClient posting;
  ASSERT_TRUE(posting.Connect(port, kPageOrigin).upgraded);
  const int64_t io = (*posting.Call({{"id", 1}, {"op", "create"}}))["object"];
  const auto started =
      posting.Call({{"id", 2},
                    {"op", "call"},
                    {"object", io},
                    {"member", "MoveFilesToServer"},
                    {"args", {"{A}", "{W}", "7", "127.0.0.1:" + std::to_string(silent_port)}}});
  ASSERT_TRUE(started && (*started)["result"] == true) << agent.Log();
  // The poster has connected: its post is under way and will not end by itself.
  pollfd waiting{silent, POLLIN, 0};
  ASSERT_EQ(poll(&waiting, 1, 60000), 1) << agent.Log();
  const int held = accept(silent, nullptr, nullptr);

  WsClient other;
  ASSERT_TRUE(other.Connect(port, kPageOrigin).upgraded) << agent.Log();
  const auto created = other.Call({{"id", 1}, {"op", "create"}});
  ASSERT_TRUE(created && (*created)["ok"] == true);
  const auto version = other.Call(
      {{"id", 2}, {"op", "get"}, {"object", (*created)["object"]}, {"member", "Version"}});
  ASSERT_TRUE(version);
  EXPECT_EQ((*version)["result"], "4.0.6");

  // The server goes away: the post fails, and the page hears how its run ended.
  close(held);
  close(silent);
  std::vector<std::string> statuses;
  while (statuses.empty() || statuses.back() == "BUSY") {
    auto message = posting.Receive();
    ASSERT_TRUE(message) << agent.Log();
    if ((*message)["event"] == "IOStatus") statuses.push_back((*message)["args"][0]);
  }
  EXPECT_EQ(statuses.back(), "ERROR");
}

TEST(HeadlessHostTest, TheAllowListHasCommandsThatWorkOnAFreshProfile) {
  TempDir home;  // no settings folder yet
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {{"bridge", "allow", "https://claims.example.com"}, 0, "allowed https://claims.example.com"},
      {{"bridge", "allow", "http://127.0.0.1:8080"}, 0, "allowed"},
      {{"bridge", "allow", "claims.example.com/path"}, 2, ""},
      {{"bridge", "list"}, 0, "https://claims.example.com\nhttp://127.0.0.1:8080\n"},
      {{"bridge", "deny", "HTTPS://CLAIMS.EXAMPLE.COM"}, 0, "no longer allowed"},
      {{"bridge", "deny", "https://never.example"}, 1, ""},
      {{"bridge", "list"}, 0, "http://127.0.0.1:8080\n"},
  };
  for (const Case& c : cases) {
    const ProgramResult result = RunCli(home.path(), c.args);
    SCOPED_TRACE(c.args[1] + " " + (c.args.size() > 2 ? c.args[2] : ""));
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
    if (c.status != 0) {
      EXPECT_FALSE(result.err.empty());
    }
  }
  // What the command wrote is what the bridge reads.
  EXPECT_EQ(bridge::LoadBridgeSettings(home.Sub("windows/ZamtLocal.ini")).allowed_origins,
            std::vector<std::string>{"http://127.0.0.1:8080"});
}

}  // namespace
}  // namespace brisken::testing
