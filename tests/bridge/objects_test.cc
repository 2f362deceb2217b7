// What an admitted page can do: create objects, call every kind of member through the member
// table, hear the events of its own objects, and lose its objects when it goes.
#include "tests/bridge/bridge_fixture.h"
#include "tests/bridge/ws_client.h"

namespace brisken::testing {
namespace {

using nlohmann::json;

// Each test starts with kPageOrigin on the allow-list and a running bridge. Open connects a page
// and creates its objects; Call then sends one request and waits for the reply. Both report
// trouble with EXPECT and still return, since gtest's ASSERT macros only work in functions
// returning void.
class ObjectsTest : public BridgeFixture {
 protected:
  void SetUp() override {
    AllowOrigin(kPageOrigin);
    bridge::ServerLimits limits;
    limits.tick_interval = std::chrono::milliseconds(20);
    StartBridge(nullptr, limits);
  }

  // Connects a page and returns the object ids it created.
  std::vector<int64_t> Open(WsClient& page, int objects) {
    EXPECT_TRUE(page.Connect(port(), kPageOrigin).upgraded);
    std::vector<int64_t> ids;
    for (int i = 0; i < objects; ++i) {
      auto reply = page.Call({{"id", 100 + i}, {"op", "create"}});
      EXPECT_TRUE(reply && (*reply)["ok"] == true);
      if (reply) ids.push_back((*reply)["object"].get<int64_t>());
    }
    // Holds fewer ids than asked for when a create got no reply; at(0) on an empty list throws
    // instead of reading past its end.
    return ids;
  }

  // The counter is shared by the pages and tests of this process, so no two calls here get the
  // same id; an id already in request is overwritten. A missing reply is returned as a null json.
  json Call(WsClient& page, const json& request) {
    static int next_id = 1;
    json message = request;
    message["id"] = next_id++;
    auto reply = page.Call(message);
    EXPECT_TRUE(reply.has_value()) << message.dump();
    return reply.value_or(json());
  }
};

TEST_F(ObjectsTest, EveryKindOfMemberThroughTheTable) {
  WsClient page;
  const std::vector<int64_t> ids = Open(page, 2);
  ASSERT_EQ(ids.size(), 2u);
  const int64_t io = ids[0];
  struct Case {
    json request;
    json result;
  };
  // The rows run in order against one object: ScaleFactor is set to 45000 before it is read back.
  // Members with nothing to return answer null. The photo number "1" is text and still converts,
  // and a photo that does not exist gives the result "<bad photo number>" with ok true, not an
  // error reply.
  const Case cases[] = {
      {{{"op", "call"}, {"member", "Init"}}, nullptr},
      {{{"op", "get"}, {"member", "CommandStatus"}}, "OK"},
      {{{"op", "call"}, {"member", "Version"}}, "4.0.6"},
      {{{"op", "call"}, {"member", "TheCountOf"}, {"args", {"Photos"}}}, 0},
      {{{"op", "get"}, {"member", "TheNameOf"}, {"args", {"Photos", "1"}}}, "<bad photo number>"},
      {{{"op", "set"}, {"member", "ScaleFactor"}, {"args", {45000}}}, nullptr},
      {{{"op", "get"}, {"member", "ScaleFactor"}}, 45000},
      {{{"op", "set"}, {"member", "TheCaptionOf"}, {"args", {"Files", 9, "x"}}}, nullptr},
      {{{"op", "call"}, {"member", "GetFormStatus"}, {"args", {"io"}}}, "BADNAME"},
  };
  for (const Case& c : cases) {
    json request = c.request;
    request["object"] = io;
    const json reply = Call(page, request);
    EXPECT_EQ(reply["ok"], true) << request.dump() << " -> " << reply.dump();
    EXPECT_EQ(reply["result"], c.result) << request.dump();
  }
  // The process state is shared: the second object sees the first one's setting.
  EXPECT_EQ(Call(page, {{"op", "get"}, {"object", ids[1]}, {"member", "ScaleFactor"}})["result"],
            45000);
  // A member that fills in its arguments hands them back.
  const json info = Call(page, {{"op", "call"},
                                {"object", io},
                                {"member", "GetBasicEstimateInfo"},
                                {"args", {"nothing.dbf", 0, 0, 0, 0, 0, 0, 0}}});
  // out lists all eight arguments in call order, not just the changed ones: the file name comes
  // back as sent, while the seven zeros are replaced by texts.
  EXPECT_EQ(info["out"],
            json({"nothing.dbf", "<error>", "<error>", "<error>", "<error>", "", "", "<error>"}));
}

TEST_F(ObjectsTest, WrongNamesAndArgumentsGetErrorReplies) {
  WsClient page, other;
  const int64_t io = Open(page, 1).at(0);
  const int64_t foreign = Open(other, 1).at(0);
  struct Case {
    json request;
    std::string error;
  };
  // 70000 is a number but too large for the argument, so its error differs from that of "abc",
  // which is no number. The row with foreign also needs ids that are unique across connections: if
  // each page counted from 1, foreign would equal io and the call would succeed.
  const Case cases[] = {
      {{{"op", "call"}, {"object", io}, {"member", "Frobnicate"}}, "IO has no member 'Frobnicate'"},
      {{{"op", "call"}, {"object", io}, {"member", "TheNameOf"}, {"args", {"Photos", "abc"}}},
       "TheNameOf: argument 2: Type mismatch."},
      {{{"op", "call"}, {"object", io}, {"member", "TheNameOf"}, {"args", {"Photos", 70000}}},
       "TheNameOf: argument 2: Overflow."},
      {{{"op", "set"}, {"object", io}, {"member", "Version"}, {"args", {"5"}}},
       "'Version' cannot be set"},
      {{{"op", "call"}, {"object", io}, {"member", "TheCountOf"}}, "TheCountOf takes 1 argument"},
      {{{"op", "call"}, {"object", io}, {"member", "ZAP"}, {"args", {json::array({1})}}},
       "argument 1 of ZAP must be a number, text, boolean or null"},
      {{{"op", "call"}, {"object", foreign}, {"member", "Version"}}, "no object"},
      {{{"op", "fly"}, {"object", io}}, "unknown op"},
  };
  for (const Case& c : cases) {
    const json reply = Call(page, c.request);
    EXPECT_EQ(reply["ok"], false) << c.request.dump();
    EXPECT_NE(reply.value("error", "").find(c.error), std::string::npos)
        << c.request.dump() << " -> " << reply.dump();
  }
  // The connection is still good after all that.
  EXPECT_EQ(Call(page, {{"op", "get"}, {"object", io}, {"member", "Version"}})["result"], "4.0.6");
}

TEST_F(ObjectsTest, PublishInfoOnlyForTheObjectWhoseInitRan) {
  WsClient page;
  const std::vector<int64_t> ids = Open(page, 2);
  ASSERT_EQ(Call(page, {{"op", "call"}, {"object", ids[0]}, {"member", "Init"}})["ok"], true);
  // The second object's Init finds the process initialised: it never publishes.
  ASSERT_EQ(Call(page, {{"op", "call"}, {"object", ids[1]}, {"member", "Init"}})["ok"], true);
  page.ClearEvents();
  int heartbeats = 0;
  // A message from the second object, or none at all, fails the test; asking for three in a row
  // gives a second object that wrongly publishes time to show up.
  while (heartbeats < 3) {
    auto message = page.Receive();
    ASSERT_TRUE(message);
    ASSERT_EQ((*message)["event"], "PublishInfo");
    EXPECT_EQ((*message)["object"], ids[0]);
    ++heartbeats;
  }
}

TEST_F(ObjectsTest, IOStatusTwicePerTransferInOrderToTheObjectThatStartedIt) {
  WsClient page;
  const std::vector<int64_t> ids = Open(page, 2);
  // Nobody answers on port 1: the run ends in "ERROR" after its "BUSY".
  const json started = Call(page, {{"op", "call"},
                                   {"object", ids[0]},
                                   {"member", "MoveFilesToServer"},
                                   {"args", {"{A}", "{W}", "7", "127.0.0.1:1"}}});
  // true only says that the run was started; how it ended comes later as an event.
  ASSERT_EQ(started["result"], true);
  std::vector<json> statuses;
  while (statuses.size() < 2) {
    auto message = page.Receive();
    ASSERT_TRUE(message);
    if ((*message)["event"] == "IOStatus") statuses.push_back(*message);
  }
  EXPECT_EQ(statuses[0]["object"], ids[0]);
  EXPECT_EQ(statuses[0]["args"][0], "BUSY");
  EXPECT_EQ(statuses[1]["object"], ids[0]);
  EXPECT_EQ(statuses[1]["args"], json({"ERROR", "Error Occurred"}));
  // The reason travels beside the two texts (here: no poster is registered in this fixture).
  EXPECT_EQ(statuses[0]["detail"], "");
  EXPECT_EQ(statuses[1]["detail"], "Class not registered");
  EXPECT_EQ(Call(page, {{"op", "get"}, {"object", ids[0]}, {"member", "LastIOStatusID"}})["result"],
            "ERROR");
  // The last status is kept per object, unlike ScaleFactor, which the objects share: the one that
  // started nothing still has an empty text.
  EXPECT_EQ(Call(page, {{"op", "get"}, {"object", ids[1]}, {"member", "LastIOStatusID"}})["result"],
            "");
  // An event without an object field reads as 0 here, so it is not mistaken for one sent to
  // ids[1].
  for (const json& event : page.events())
    EXPECT_NE(event.value("object", int64_t{0}), ids[1]) << event.dump();
}

TEST_F(ObjectsTest, AClosedConnectionReleasesItsObjectsAndOnlyThose) {
  WsClient leaving, staying;
  const std::vector<int64_t> gone = Open(leaving, 2);
  const int64_t kept = Open(staying, 1).at(0);
  ASSERT_EQ(ObjectCount(), 3u);
  leaving.Close();
  // The bridge handles the close in its own time, so the count is polled: 3 falls to 1 once both
  // objects of leaving are gone.
  EXPECT_TRUE(WaitUntil([&] { return ObjectCount() == 1; }));
  EXPECT_EQ(Call(staying, {{"op", "get"}, {"object", kept}, {"member", "Version"}})["ok"], true);
  // Released by the page itself.
  EXPECT_EQ(Call(staying, {{"op", "release"}, {"object", kept}})["ok"], true);
  // The count is read at once, without polling: a release must have taken effect by the time its
  // reply arrives.
  EXPECT_EQ(ObjectCount(), 0u);
  EXPECT_EQ(Call(staying, {{"op", "get"}, {"object", kept}, {"member", "Version"}})["ok"], false);
}

}  // namespace
}  // namespace brisken::testing
