// Who gets in: Host and Origin checks, the user's answer, limits. A refused page never gets an IO.
#include <chrono>
#include <optional>
#include <thread>

#include "bridge/bridge_settings.h"
#include "platform/ini_file.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/bridge/ws_client.h"

namespace brisken::testing {
namespace {

using nlohmann::json;

class SecurityTest : public BridgeFixture {};

class RecordingPrompt : public bridge::OriginPrompt {
 public:
  explicit RecordingPrompt(bridge::OriginAnswer answer) : answer_(answer) {}
  bridge::OriginAnswer AskOrigin(const std::string& origin, const std::function<bool()>&) override {
    asked.push_back(origin);
    return answer_;
  }
  std::vector<std::string> asked;

 private:
  bridge::OriginAnswer answer_;
};

// One page before the policy: whether it still waits, what it was told and the decision.
struct PolicyPage {
  bool waiting = true;
  int told_asking = 0;
  std::optional<bool> allowed;  // empty until decided
  std::string reason;

  void AdmitTo(bridge::OriginPolicy& policy, const std::string& origin) {
    bridge::WaitingPage page;
    page.asking = [this] { ++told_asking; };
    page.waiting = [this] { return waiting; };
    policy.Admit(origin, page, [this](bool yes, const std::string& why) {
      EXPECT_FALSE(allowed.has_value()) << "decided twice";
      allowed = yes;
      reason = why;
    });
  }
};

// Decides at once, as every prompt here answers at once; false also when nothing was decided.
bool Admitted(bridge::OriginPolicy& policy, const std::string& origin, std::string* reason) {
  PolicyPage page;
  page.AdmitTo(policy, origin);
  *reason = page.reason;
  return page.allowed.value_or(false);
}

TEST_F(SecurityTest, RefusesForeignMissingOriginRebindingHostAndOversizeFrameWithoutAnyIO) {
  AllowOrigin(kPageOrigin);
  bridge::ServerLimits limits;
  limits.max_message_bytes = 4096;
  StartBridge(nullptr, limits);
  const std::string rebinding_host = "attacker.example:" + std::to_string(port());

  struct Case {
    const char* what;
    std::string origin;
    std::string host;
    int http_status;  // a declined handshake
    int close_code;   // or a WebSocket closed at once
    std::string log_text;
  };
  const Case cases[] = {
      {"foreign origin", "https://evil.example", "", 0, 1008, "https://evil.example"},
      {"missing origin", "", "", 403, 0, "no Origin header"},
      {"rebinding host", kPageOrigin, rebinding_host, 403, 0, rebinding_host},
      {"oversize frame", kPageOrigin, "", 0, 1009, "message over 4096 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WsClient client;
    const WsClient::Handshake handshake = client.Connect(port(), c.origin, c.host);
    if (c.http_status != 0) {
      EXPECT_FALSE(handshake.upgraded);
      EXPECT_EQ(handshake.http_status, c.http_status);
    } else {
      ASSERT_TRUE(handshake.upgraded) << handshake.error;
      // The page tries to create an object anyway; the oversize case sends too much in one frame.
      const json create = {
          {"id", 1}, {"op", "create"}, {"pad", std::string(c.close_code == 1009 ? 8000 : 0, 'x')}};
      client.Send(create);
      EXPECT_TRUE(client.WaitClosed());
      EXPECT_EQ(client.close_code(), c.close_code);
    }
    EXPECT_TRUE(WaitForLog(c.log_text));
    EXPECT_EQ(ObjectCount(), 0u);
  }
}

TEST_F(SecurityTest, ForeignOriginHearsWhyInTheCloseReason) {
  StartBridge();
  WsClient client;
  ASSERT_TRUE(client.Connect(port(), "https://evil.example").upgraded);
  EXPECT_TRUE(client.WaitClosed());
  EXPECT_EQ(client.close_code(), 1008);
  EXPECT_NE(client.close_reason().find("origin refused"), std::string::npos)
      << client.close_reason();
  // and how to let it in.
  EXPECT_NE(client.close_reason().find("brisken-cli bridge allow https://evil.example"),
            std::string::npos)
      << client.close_reason();
}

TEST_F(SecurityTest, ALongCloseReasonIsCutBetweenCharacters) {
  StartBridge();
  // Two-byte characters from an odd offset: a cut by bytes would split one of them.
  std::string origin = "https://xy";
  for (int i = 0; i < 80; ++i) origin += "\xC3\xA9";
  WsClient client;
  ASSERT_TRUE(client.Connect(port(), origin).upgraded);
  EXPECT_TRUE(client.WaitClosed());
  EXPECT_EQ(client.close_code(), 1008);
  EXPECT_LE(client.close_reason().size(), 123u);
  EXPECT_GT(client.close_reason().size(), 100u);
  EXPECT_NO_THROW(json::parse(json(client.close_reason()).dump())) << "not UTF-8";
}

TEST_F(SecurityTest, MalformedJsonClosesTheConnectionWithTheReason) {
  AllowOrigin(kPageOrigin);
  StartBridge();
  const char* inputs[] = {"{not json", "[1,2]", "{\"op\":\"create\"}"};
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    WsClient client;
    ASSERT_TRUE(client.Connect(port(), kPageOrigin).upgraded);
    client.SendText(input);
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_EQ(client.close_code(), 1007);
    EXPECT_NE(client.close_reason().find("malformed JSON"), std::string::npos);
  }
  EXPECT_TRUE(WaitForLog("malformed JSON"));
}

TEST_F(SecurityTest, ConnectionsPastTheLimitAreRefused) {
  AllowOrigin(kPageOrigin);
  bridge::ServerLimits limits;
  limits.max_connections = 2;
  StartBridge(nullptr, limits);
  WsClient first, second, third;
  for (WsClient* client : {&first, &second}) {
    ASSERT_TRUE(client->Connect(port(), kPageOrigin).upgraded);
    ASSERT_TRUE(client->Call({{"id", 1}, {"op", "create"}}));
  }
  ASSERT_TRUE(third.Connect(port(), kPageOrigin).upgraded);
  EXPECT_TRUE(third.WaitClosed());
  EXPECT_EQ(third.close_code(), 1013);
  EXPECT_NE(third.close_reason().find("too many connections"), std::string::npos);
  EXPECT_EQ(ObjectCount(), 2u);
}

TEST_F(SecurityTest, TheUserIsAskedOnceAndTheAnswerIsKept) {
  struct Case {
    bridge::OriginAnswer answer;
    bool admitted;
    bool written_to_settings;
  };
  const Case cases[] = {{bridge::OriginAnswer::kAllow, true, false},
                        {bridge::OriginAnswer::kDeny, false, false},
                        {bridge::OriginAnswer::kAlwaysAllow, true, true}};
  for (const Case& c : cases) {
    TempDir dir;
    bridge::OriginPolicy policy(dir.Sub("ZamtLocal.ini"), nullptr);
    RecordingPrompt prompt(c.answer);
    bridge::OriginPolicy asking(dir.Sub("ZamtLocal.ini"), &prompt);
    std::string reason;
    EXPECT_EQ(Admitted(asking, "https://shop.example", &reason), c.admitted);
    EXPECT_EQ(Admitted(asking, "HTTPS://SHOP.EXAMPLE/", &reason), c.admitted);
    EXPECT_EQ(prompt.asked, std::vector<std::string>{"https://shop.example"});
    // Another process (nobody to ask) admits it only when it was written to the settings.
    EXPECT_EQ(Admitted(policy, "https://shop.example", &reason), c.written_to_settings) << reason;
  }
}

TEST_F(SecurityTest, OriginsThatAreNoPageAreRefusedWithoutAsking) {
  RecordingPrompt prompt(bridge::OriginAnswer::kAlwaysAllow);
  bridge::OriginPolicy policy(dir_.Sub("ZamtLocal.ini"), &prompt);
  for (const char* origin : {"", "null", "file://", "https://a.example/path", "https://a b"}) {
    std::string reason;
    EXPECT_FALSE(Admitted(policy, origin, &reason)) << origin;
    EXPECT_FALSE(reason.empty());
  }
  EXPECT_TRUE(prompt.asked.empty());
}

// The user's question about an origin stays open while any page from it waits; pages that come
// meanwhile join it rather than ask again.
TEST(OriginQuestionTest, IsWithdrawnOnlyOnceEveryPageWaitingOnItHasGone) {
  TempDir dir;
  struct ScriptedPrompt : bridge::OriginPrompt {
    std::function<bridge::OriginAnswer(const std::function<bool()>&)> user;
    int asked = 0;
    bridge::OriginAnswer AskOrigin(const std::string&,
                                   const std::function<bool()>& page_waiting) override {
      ++asked;
      return user(page_waiting);
    }
  } prompt;
  bridge::OriginPolicy policy(dir.Sub("ZamtLocal.ini"), &prompt);
  PolicyPage first, second;
  // While the question is open (the prompt runs its own event loop) a second page comes, then
  // both go, one after the other.
  prompt.user = [&](const std::function<bool()>& page_waiting) {
    second.AdmitTo(policy, kPageOrigin);
    EXPECT_EQ(second.told_asking, 1);
    EXPECT_FALSE(second.allowed.has_value());
    first.waiting = false;
    EXPECT_TRUE(page_waiting());
    second.waiting = false;
    EXPECT_FALSE(page_waiting());
    return bridge::OriginAnswer::kWithdrawn;
  };
  first.AdmitTo(policy, kPageOrigin);
  EXPECT_EQ(prompt.asked, 1);
  for (const PolicyPage* page : {&first, &second}) {
    EXPECT_EQ(page->allowed, false);
    EXPECT_EQ(page->reason, "the page left before the user answered");
  }

  // A withdrawn question is asked again; its answer reaches every page that waited on it and
  // holds for later ones, which are not told of a question.
  PolicyPage third, fourth, later;
  prompt.user = [&](const std::function<bool()>&) {
    fourth.AdmitTo(policy, "HTTPS://CLAIMS.EXAMPLE.COM");
    return bridge::OriginAnswer::kAllow;
  };
  third.AdmitTo(policy, kPageOrigin);
  later.AdmitTo(policy, kPageOrigin);
  EXPECT_EQ(prompt.asked, 2);
  for (const PolicyPage* page : {&third, &fourth, &later}) EXPECT_EQ(page->allowed, true);
  EXPECT_EQ(fourth.told_asking, 1);
  EXPECT_EQ(later.told_asking, 0);
}

// A page of another origin that comes while the user is being asked waits for that question to
// be answered and is then asked about in its turn, never in a second question over the first;
// a waiting question whose pages have all gone is never shown.
TEST(OriginQuestionTest, OtherOriginsWaitTheirTurn) {
  TempDir dir;
  struct NestingPrompt : bridge::OriginPrompt {
    std::function<void(const std::string&)> user;
    std::vector<std::string> asked;
    int depth = 0, deepest = 0;
    bridge::OriginAnswer AskOrigin(const std::string& origin,
                                   const std::function<bool()>&) override {
      asked.push_back(origin);
      deepest = std::max(deepest, ++depth);
      if (user) user(origin);
      --depth;
      return bridge::OriginAnswer::kAllow;
    }
  } prompt;
  bridge::OriginPolicy policy(dir.Sub("ZamtLocal.ini"), &prompt);
  PolicyPage first, other, gone;
  prompt.user = [&](const std::string& origin) {
    if (origin != kPageOrigin) return;
    other.AdmitTo(policy, "https://other.example");
    gone.AdmitTo(policy, "https://gone.example");
    gone.waiting = false;
    EXPECT_FALSE(other.allowed.has_value());
  };
  first.AdmitTo(policy, kPageOrigin);
  EXPECT_EQ(prompt.deepest, 1);
  EXPECT_EQ(prompt.asked, (std::vector<std::string>{kPageOrigin, "https://other.example"}));
  EXPECT_EQ(first.allowed, true);
  EXPECT_EQ(other.allowed, true);
  EXPECT_EQ(other.told_asking, 1);
  EXPECT_EQ(gone.allowed, false);
  EXPECT_EQ(gone.reason, "the page left before the user answered");
}

TEST(LoopbackHostTest, OnlyLoopbackNamesWithThisPort) {
  struct Case {
    const char* host;
    bool ok;
  };
  const Case cases[] = {{"127.0.0.1:5000", true},     {"[::1]:5000", true},
                        {"LocalHost:5000", true},     {"127.0.0.1", false},
                        {"127.0.0.1:5001", false},    {"127.0.0.1:50000", false},
                        {"evil.example:5000", false}, {"localhost.evil.example:5000", false},
                        {"10.0.0.1:5000", false}};
  for (const Case& c : cases) EXPECT_EQ(bridge::IsLoopbackHost(c.host, 5000), c.ok) << c.host;
}

TEST(BridgeSettingsTest, PortAndOriginsFromTheBridgeSection) {
  TempDir dir;
  const std::string ini = dir.WriteFile(
      "ZamtLocal.ini",
      "[Bridge]\r\nPort=6123\r\nAllowedOrigins=https://a.example, http://127.0.0.1:8080\r\n");
  bridge::BridgeSettings settings = bridge::LoadBridgeSettings(ini);
  EXPECT_EQ(settings.port, 6123);
  EXPECT_FALSE(settings.admit_unknown_peers);
  EXPECT_EQ(settings.allowed_origins,
            (std::vector<std::string>{"https://a.example", "http://127.0.0.1:8080"}));
  ASSERT_TRUE(bridge::RememberAllowedOrigin(ini, "https://b.example"));
  ASSERT_TRUE(bridge::RememberAllowedOrigin(ini, "https://A.example"));
  EXPECT_EQ(bridge::LoadBridgeSettings(ini).allowed_origins.size(), 3u);
  for (const char* bad : {"0", "70000", "12ab", ""}) {
    dir.WriteFile("bad.ini", std::string("[Bridge]\nPort=") + bad + "\n");
    EXPECT_EQ(bridge::LoadBridgeSettings(dir.Sub("bad.ini")).port, bridge::kDefaultPort) << bad;
  }
  // Only the one word lets in connections whose account cannot be told.
  for (const auto& [value, admit] : std::vector<std::pair<std::string, bool>>{
           {"Admit", true}, {"admit", true}, {"1", false}, {"yes", false}, {"", false}}) {
    dir.WriteFile("peers.ini", "[Bridge]\nUnknownPeers=" + value + "\n");
    EXPECT_EQ(bridge::LoadBridgeSettings(dir.Sub("peers.ini")).admit_unknown_peers, admit) << value;
  }
}

// The installed defaults lie beneath the user's own section: a value the user's file lacks (or
// leaves empty) comes from the defaults, one it has wins, and either file's origins are allowed.
TEST(BridgeSettingsTest, TheUsersOwnValuesWinOverTheInstalledDefaults) {
  TempDir dir;
  const std::string defaults = dir.WriteFile(
      "bridge-defaults.ini",
      "; for every user\n[Bridge]\nPort=6200\nAllowedOrigins=https://claims.shop.example\n"
      "UnknownPeers=Admit\n");
  const struct {
    const char* user;
    uint16_t port;
    std::vector<std::string> origins;
    bool admit;
  } cases[] = {
      {"", 6200, {"https://claims.shop.example"}, true},
      {"[Other]\nPort=6300\n", 6200, {"https://claims.shop.example"}, true},
      {"[Bridge]\nPort=\nUnknownPeers=\n", 6200, {"https://claims.shop.example"}, true},
      {"[Bridge]\nPort=0\n", 6200, {"https://claims.shop.example"}, true},
      {"[Bridge]\nPort=6300\nUnknownPeers=Refuse\nAllowedOrigins=https://mine.example\n",
       6300,
       {"https://claims.shop.example", "https://mine.example"},
       false},
  };
  for (const auto& c : cases) {
    const std::string user = dir.WriteFile("ZamtLocal.ini", c.user);
    const bridge::BridgeSettings settings = bridge::LoadBridgeSettings(user, defaults);
    EXPECT_EQ(settings.port, c.port) << c.user;
    EXPECT_EQ(settings.allowed_origins, c.origins) << c.user;
    EXPECT_EQ(settings.admit_unknown_peers, c.admit) << c.user;
  }
  // The door lets the administrator's origin in without asking anyone.
  std::string reason;
  bridge::OriginPolicy with_defaults(dir.Sub("ZamtLocal.ini"), nullptr, defaults);
  EXPECT_TRUE(Admitted(with_defaults, "https://claims.shop.example", &reason)) << reason;
  bridge::OriginPolicy without(dir.Sub("ZamtLocal.ini"), nullptr);
  EXPECT_FALSE(Admitted(without, "https://claims.shop.example", &reason));
  // Missing defaults change nothing.
  EXPECT_EQ(bridge::LoadBridgeSettings(dir.Sub("none.ini"), dir.Sub("missing.ini")).port,
            bridge::kDefaultPort);
}

// The file the installer puts beside Brisken.exe says what the program does without it.
TEST(BridgeSettingsTest, TheShippedDefaultsAreTheBuiltInOnes) {
  TempDir dir;
  const bridge::BridgeSettings shipped =
      bridge::LoadBridgeSettings(dir.Sub("ZamtLocal.ini"), BRISKEN_SHIPPED_BRIDGE_DEFAULTS);
  EXPECT_EQ(shipped.port, bridge::kDefaultPort);
  EXPECT_TRUE(shipped.allowed_origins.empty());
  EXPECT_FALSE(shipped.admit_unknown_peers);
  EXPECT_EQ(platform::GetPrivateProfileString(bridge::kBridgeSection, "Port", "", 16,
                                              BRISKEN_SHIPPED_BRIDGE_DEFAULTS),
            std::to_string(bridge::kDefaultPort));
}

}  // namespace
}  // namespace brisken::testing
