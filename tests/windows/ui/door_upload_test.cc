// A page's upload through the browser door while the server stalls its post: the post runs off the
// UI thread, so another page is answered meanwhile and the transfer window's Cancel is honoured.
// The run's server stalls the first file post (see CMakeLists.txt).
#include "platform/win32/windows_api.h"  // first: see there

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>

#include "bridge/bridge.h"
#include "bridge/bridge_settings.h"
#include "core/automation/window_requests.h"
#include "core/media/file_attach.h"
#include "core/transfer/off_thread_poster.h"
#include "core/window_names.h"
#include "tests/bridge/ws_client.h"
#include "tests/windows/ui/ui_driver.h"
#include "tests/windows/ui/ui_sandbox.h"
#include "windows/ui/control_ids.h"
#include "windows/ui/window_thread.h"

namespace brisken::testing {
namespace {

using nlohmann::json;

constexpr char kOrigin[] = "https://claims.example.com";
constexpr char kSecondStep[] = "Uploading Step 2 of 3";

// What a page sees of its upload: the status that ends it ("ERROR/Error Occurred"), or what went
// wrong on the way.
std::string UploadingPage(uint16_t port, const std::string& server) {
  WsClient page;
  if (!page.Connect(port, kOrigin).upgraded) return "not admitted";
  const std::optional<json> created = page.Call({{"id", 1}, {"op", "create"}});
  if (!created || !created->contains("object")) return "create failed";
  const json object = (*created)["object"];
  const std::optional<json> started = page.Call({{"id", 2},
                                                 {"op", "call"},
                                                 {"object", object},
                                                 {"member", "MoveFilesToServer"},
                                                 {"args", {"{A}", "{W}", "7", server}}});
  if (!started || (*started)["result"] != true)
    return "not started: " + started.value_or("").dump();
  auto status = [](const json& message) -> std::optional<std::string> {
    if (message.value("event", "") != "IOStatus" || message["args"][0] == "BUSY") return {};
    return message["args"][0].get<std::string>() + "/" + message["args"][1].get<std::string>();
  };
  for (const json& event : page.events())
    if (auto ended = status(event)) return *ended;
  for (;;) {
    const std::optional<json> message = page.Receive();
    if (!message) return "closed before the upload ended";
    if (auto ended = status(*message)) return *ended;
  }
}

// Another page's call, from connecting to its reply: the reply's result.
json CallingPage(uint16_t port) {
  WsClient page;
  if (!page.Connect(port, kOrigin).upgraded) return "not admitted";
  const std::optional<json> created = page.Call({{"id", 1}, {"op", "create"}});
  if (!created || !created->contains("object")) return "create failed";
  const std::optional<json> count = page.Call({{"id", 2},
                                               {"op", "call"},
                                               {"object", (*created)["object"]},
                                               {"member", "TheCountOf"},
                                               {"args", {"Photos"}}});
  return count ? (*count)["result"] : json("no reply");
}

template <typename T>
bool Ready(const std::future<T>& future) {
  return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

TEST(DoorUploadTest, StalledPostLeavesOtherPagesAnsweredAndCancelHonoured) {
  const char* server = std::getenv("BRISKEN_DATAUP_SERVER");
  ASSERT_NE(server, nullptr);
  UiSandbox sandbox;
  const std::string file = sandbox.dir().WriteFile("estimate notes.txt", std::string(200000, 'n'));
  ASSERT_TRUE(media::AttachFileByName(automation::MediaDepsOf(sandbox.state()), file, 200000));
  ASSERT_TRUE(bridge::RememberAllowedOrigin(sandbox.state().settings.ini_path(), kOrigin));
  windows::ui::WindowThread ui_thread;
  bridge::BridgeOptions options;  // its log helps when the test fails
  options.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  bridge::Bridge door(sandbox.state(), ui_thread, std::move(options));
  std::string error;
  ASSERT_TRUE(door.Open(0, &error)) << error;
  door.Start();
  auto* poster =
      dynamic_cast<transfer::OffThreadPosterFactory*>(sandbox.state().transfer.poster_factory);
  ASSERT_NE(poster, nullptr);

  // A failed step would ask whether to resume: no, and the test fails on the status.
  WhenShown("Failure occurred uploading data", [](HWND box) { Click(box, IDNO); });
  WhenShown("Cancel Upload", [](HWND box) { Click(box, IDYES); });
  std::future<std::string> upload =
      std::async(std::launch::async, UploadingPage, door.port(), std::string(server));
  // While the post waits for the server (the UI thread is then in the post's own message loop):
  // another page connects and is answered, then Cancel is pressed.
  auto stalled = [&] {
    const auto engine = sandbox.state().transfer.window;
    return poster->post_in_flight() && engine != nullptr && engine->message() == kSecondStep;
  };
  std::future<json> call;
  bool answered_in_flight = false, cancelled = false;
  Ticker ticker([&] {
    if (!call.valid()) {
      if (stalled()) call = std::async(std::launch::async, CallingPage, door.port());
    } else if (!cancelled && Ready(call)) {
      cancelled = true;
      answered_in_flight = stalled();
      Click(sandbox.windows().Window(kTransferWindow), IDC_cmdCancel);
    }
  });
  ASSERT_TRUE(PumpUntil([&] { return Ready(upload); }));
  ASSERT_TRUE(call.valid()) << "the post was never seen stalled";
  EXPECT_EQ(call.get(), 0);
  EXPECT_TRUE(answered_in_flight);
  EXPECT_EQ(upload.get(), "ERROR/Error Occurred");
  EXPECT_TRUE(PumpUntil([&] { return !sandbox.windows().IsWindowLoaded(kTransferWindow); }));
  ForgetWhenShown();
}

}  // namespace
}  // namespace brisken::testing
