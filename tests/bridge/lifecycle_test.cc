// Every way a connection ends frees what it held: its slot, its socket and its objects. Pages that
// misbehave (refused, malformed, silent, slow, never reading) cannot lock the door for the others.
#include <chrono>
#include <thread>

#include "tests/bridge/bridge_fixture.h"
#include "tests/bridge/ws_client.h"
#include "tests/support/raw_http.h"

namespace brisken::testing {
namespace {

using nlohmann::json;

// The opening handshake a page sends, written out by hand.
std::string UpgradeRequest(uint16_t port, const std::string& origin) {
  return "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: " +
         origin + "\r\n\r\n";
}

// One masked text frame (an all-zero mask leaves the payload as it is); payload under 126 bytes.
std::string TextFrame(const std::string& payload) {
  std::string frame = {'\x81', static_cast<char>(0x80 | payload.size()), 0, 0, 0, 0};
  return frame + payload;
}

class LifecycleTest : public BridgeFixture {
 protected:
  // A page that is admitted and can create an object: the door is open.
  bool PageGetsIn() {
    WsClient page;
    if (!page.Connect(port(), kPageOrigin).upgraded) return false;
    auto reply = page.Call({{"id", 1}, {"op", "create"}});
    return reply && (*reply)["ok"] == true;
  }
};

TEST_F(LifecycleTest, EveryWayAConnectionEndsFreesItsSlotAndItsObjects) {
  AllowOrigin(kPageOrigin);
  bridge::ServerLimits limits;
  limits.max_connections = 1;
  limits.max_half_open = 2;
  StartBridge(nullptr, limits);

  struct Case {
    const char* what;
    std::string origin;
    std::function<void(WsClient&)> end;
    int close_code;  // what the page hears; 0: the page left by itself
  };
  const Case cases[] = {
      {"origin refused", "https://evil.example", [](WsClient&) {}, 1008},
      {"malformed JSON", kPageOrigin, [](WsClient& c) { c.SendText("{nope"); }, 1007},
      {"binary frame", kPageOrigin, [](WsClient& c) { c.SendBinary("{}"); }, 1003},
      {"page closes", kPageOrigin, [](WsClient& c) { c.Close(); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // More times than there are slots of either kind.
    for (int round = 0; round < 4; ++round) {
      WsClient page;
      ASSERT_TRUE(page.Connect(port(), c.origin).upgraded);
      if (c.origin == kPageOrigin) {
        ASSERT_TRUE(page.Call({{"id", 1}, {"op", "create"}}));
      }
      c.end(page);
      if (c.close_code != 0) {
        EXPECT_TRUE(page.WaitClosed());
        EXPECT_EQ(page.close_code(), c.close_code);
      }
    }
    EXPECT_TRUE(WaitUntil([&] { return ObjectCount() == 0; })) << ObjectCount();
  }
  EXPECT_TRUE(PageGetsIn());
}

TEST_F(LifecycleTest, AClientThatNeverAnswersTheCloseIsCut) {
  bridge::ServerLimits limits;
  limits.close_timeout = std::chrono::milliseconds(200);
  StartBridge(nullptr, limits);
  RawConnection silent(port());
  ASSERT_TRUE(silent.Send(UpgradeRequest(port(), "https://evil.example")));
  ASSERT_TRUE(silent.ReadUntil("origin refused"));  // the close frame, never answered
  EXPECT_TRUE(silent.WaitClosed(30000));
  EXPECT_TRUE(WaitForLog("no answer to the close"));
}

TEST_F(LifecycleTest, SlowHandshakesNeverKeepACompleteOneOut) {
  AllowOrigin(kPageOrigin);
  bridge::ServerLimits limits;
  limits.max_connections = 2;
  limits.max_half_open = 4;
  limits.handshake_timeout = std::chrono::seconds(600);  // only the limit can help here
  StartBridge(nullptr, limits);
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 12; ++i) {
    slow.push_back(std::make_unique<RawConnection>(port()));
    ASSERT_TRUE(slow.back()->Send("GET / HTTP/1.1\r\nHost: 12"));
  }
  EXPECT_TRUE(PageGetsIn());
  // The oldest ones made way.
  EXPECT_TRUE(slow.front()->WaitClosed(30000));
  EXPECT_TRUE(WaitForLog("too many handshakes in progress"));
}

TEST_F(LifecycleTest, AHandshakeHasItsOwnDeadline) {
  bridge::ServerLimits limits;
  limits.handshake_timeout = std::chrono::milliseconds(300);
  StartBridge(nullptr, limits);
  RawConnection slow(port());
  ASSERT_TRUE(slow.Send("GET / HTTP/1.1\r\n"));
  EXPECT_TRUE(slow.WaitClosed(30000));
}

TEST_F(LifecycleTest, APageThatNeverReadsIsClosedPastTheOutputLimit) {
  AllowOrigin(kPageOrigin);
  bridge::ServerLimits limits;
  limits.max_queued_bytes = 4 << 20;
  limits.max_message_bytes = 1 << 20;
  StartBridge(nullptr, limits);
  WsClient page;
  ASSERT_TRUE(page.Connect(port(), kPageOrigin).upgraded);
  const int64_t io = (*page.Call({{"id", 1}, {"op", "create"}}))["object"];
  // Each error reply repeats the member's name: about 900 KB out for each request, none read.
  const std::string name(900 * 1024, 'x');
  for (int i = 0;
       i < 40 && page.Send({{"id", 2 + i}, {"op", "get"}, {"object", io}, {"member", name}}); ++i) {
  }
  EXPECT_TRUE(WaitForLog("does not read its replies"));
  EXPECT_TRUE(page.WaitClosed());
  EXPECT_EQ(page.close_code(), 1008);
  EXPECT_NE(page.close_reason().find("does not read"), std::string::npos) << page.close_reason();
  EXPECT_TRUE(WaitUntil([&] { return ObjectCount() == 0; }));
}

// Replies larger than the socket takes at once, sent while the page does not read, arrive whole and
// in order once it does: a reply whose frame went out in part is finished before the next one.
TEST_F(LifecycleTest, RepliesTheSocketTakesInPartArriveWholeAndInOrder) {
  AllowOrigin(kPageOrigin);
  StartBridge();
  WsClient page;
  ASSERT_TRUE(page.Connect(port(), kPageOrigin).upgraded);
  const int64_t io = (*page.Call({{"id", 1}, {"op", "create"}}))["object"];
  const std::string name(700 * 1024, 'n');
  for (int id = 2; id < 8; ++id) {
    ASSERT_TRUE(page.Send({{"id", id}, {"op", "get"}, {"object", io}, {"member", name}}));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // each reply written on its own
  }
  ASSERT_TRUE(page.Send({{"id", 8}, {"op", "get"}, {"object", io}, {"member", "Version"}}));
  for (int id = 2; id < 8; ++id) {
    const auto reply = page.Receive();
    ASSERT_TRUE(reply.has_value()) << id;
    EXPECT_EQ((*reply)["id"], id);
    EXPECT_NE((*reply)["error"].get<std::string>().find(name), std::string::npos) << id;
  }
  const auto last = page.Receive();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ((*last)["id"], 8);
  EXPECT_EQ((*last)["ok"], true);
}

TEST_F(LifecycleTest, ObjectsPerConnectionAreCapped) {
  AllowOrigin(kPageOrigin);
  StartBridge();
  WsClient page;
  ASSERT_TRUE(page.Connect(port(), kPageOrigin).upgraded);
  json last;
  for (int i = 0; i <= static_cast<int>(bridge::kMaxObjectsPerConnection); ++i)
    last = page.Call({{"id", i}, {"op", "create"}}).value_or(json());
  EXPECT_EQ(last["ok"], false) << last.dump();
  EXPECT_NE(last.value("error", "").find("release"), std::string::npos) << last.dump();
  EXPECT_EQ(ObjectCount(), bridge::kMaxObjectsPerConnection);
  // Another page is not affected.
  EXPECT_TRUE(PageGetsIn());
}

TEST_F(LifecycleTest, AFrameRightAfterTheHandshakeIsServed) {
  AllowOrigin(kPageOrigin);
  StartBridge();
  RawConnection page(port());
  // Request and first frame in one write: the frame must not be taken for part of the request.
  ASSERT_TRUE(
      page.Send(UpgradeRequest(port(), kPageOrigin) + TextFrame(R"({"id":7,"op":"create"})")));
  EXPECT_TRUE(page.ReadUntil(R"({"id":7,"object":1,"ok":true})"));
}

}  // namespace
}  // namespace brisken::testing
