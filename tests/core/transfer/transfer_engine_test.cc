// The transfer window's own rules: the dispatcher's invalid command, the progress bar, and which IO
// object hears and closes which window. No server is needed: the scripted poster reaches nobody.
#include "core/transfer/transfer_engine.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/automation/io.h"
#include "core/automation/window_requests.h"
#include "core/transfer/transfer_texts.h"
#include "core/transfer/upload_progress.h"
#include "tests/support/fake_env.h"
#include "tests/support/scripted_poster.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace brisken::transfer {
namespace {

using automation::IO;
using automation::Variant;

class TransferEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.pump_step = 0.01f;
    state_.transfer.poster_factory = &poster_;
  }
  testing::TempDir dir_;
  testing::FakeEnv env_{dir_.path()};
  testing::ScriptedUi ui_;
  ProcessState state_{&env_, &ui_, dir_.Sub("ZamtLocal.ini")};
  testing::ScriptedPoster poster_;  // every post: "InternetConnect failed, error 12029"
};

TEST_F(TransferEngineTest, AnUnknownCommandSaysSoAndRaisesOnlyTheError) {
  // No command was asked for.
  auto engine =
      std::make_shared<TransferEngine>(TransferRequest{}, automation::TransferDepsOf(state_));
  std::vector<std::string> events;
  engine->CurrentStatus = [&](const std::string& s, const std::string& m) {
    events.push_back(s + "/" + m);
  };
  engine->Activate();
  EXPECT_EQ(engine->caption(), "Interface Error");
  EXPECT_EQ(events, std::vector<std::string>{"ERROR/Error Occurred"});
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, "Invalid I/O Command");
  EXPECT_EQ(ui_.boxes[0].title, "Program Error");
  EXPECT_EQ(ui_.boxes[0].icon, platform::MsgIcon::kCritical);
  EXPECT_TRUE(poster_.posts.empty());
  EXPECT_EQ(engine->transfer_command(), TransferCommand::kError);
  EXPECT_TRUE(engine->finished());
  EXPECT_TRUE(engine->QueryClose());
}

TEST_F(TransferEngineTest, UploadBarIsExactForAnySize) {
  EXPECT_EQ(UploadBarPercent(0, 0, 12, 2), 5);
  EXPECT_EQ(UploadBarPercent(1, 0, 12, 2), 50);
  // 1 + 0.5 = 1.5 bytes rounds to 2 (the even neighbour): 2 × 90 / 4 = 45, + 5 = 50.
  EXPECT_EQ(UploadBarPercent(1, 1, 50, 4), 50);
  // 2 + 0.5 = 2.5 rounds to 2: 45 + 5.
  EXPECT_EQ(UploadBarPercent(2, 1, 50, 4), 50);
  // 1 × 90 / 4 = 22.5, + 5 = 27.5 rounds to 28; 3 × 90 / 4 = 67.5, + 5 = 72.5 rounds to 72.
  EXPECT_EQ(UploadBarPercent(1, 0, 0, 4), 28);
  EXPECT_EQ(UploadBarPercent(3, 0, 0, 4), 72);
  // Sizes whose products overflow 64 bits, and an upload past 2,147,483,647 / 90 bytes.
  EXPECT_EQ(UploadBarPercent(INT64_MAX / 2, 0, 0, INT64_MAX), 50);
  EXPECT_EQ(UploadBarPercent(INT64_MAX - 10, 10, 100, INT64_MAX), 95);
  const int64_t ten_files = 10 * (int64_t{2147483647} / 90 + 1);
  EXPECT_EQ(UploadBarPercent(ten_files / 2, 0, 0, ten_files), 50);
  EXPECT_EQ(UploadBarPercent(0, 0, 0, 0), 0);
}

TEST_F(TransferEngineTest, TheBarKeepsItsLongestExtentUntilCleared) {
  auto engine =
      std::make_shared<TransferEngine>(TransferRequest{}, automation::TransferDepsOf(state_));
  engine->DrawStatus(60);
  engine->DrawStatus(20);
  EXPECT_EQ(engine->percent(), 20);
  EXPECT_EQ(engine->bar_extent(), 60);
}

TEST_F(TransferEngineTest, OnlyTheObjectThatOpenedTheWindowHearsItAndClosesIt) {
  IO a(state_);
  IO b(state_);
  a.Init();
  b.Init();  // the process is initialised already: b gets no heartbeat
  std::vector<std::string> heard_a, heard_b;
  a.on_io_status = [&](const std::string& s, const std::string&) { heard_a.push_back(s); };
  b.on_io_status = [&](const std::string& s, const std::string&) { heard_b.push_back(s); };
  int published_a = 0, published_b = 0;
  a.on_publish_info = [&] { ++published_a; };
  b.on_publish_info = [&] { ++published_b; };
  a.OnTimerPulse();
  b.OnTimerPulse();
  EXPECT_EQ(published_a, 1);
  EXPECT_EQ(published_b, 0);

  a.MoveFilesToServer(Variant::Text("{A}"), Variant::Text("{W}"), Variant::Text("7"),
                      Variant::Text("nowhere"));
  ASSERT_TRUE(a.transfer_window());
  b.CleanUp();
  EXPECT_TRUE(ui_.IsWindowLoaded(text::kWindowName));  // not b's to close
  b.MoveFilesToServer(Variant::Text("{B}"), Variant::Text("{W}"), Variant::Text("7"),
                      Variant::Text("nowhere"));
  EXPECT_EQ(b.LastIOStatusID(), "");  // only brought the running window to the front
  EXPECT_FALSE(b.transfer_window());

  a.transfer_window()->Activate();
  EXPECT_EQ(heard_a, (std::vector<std::string>{"BUSY", "ERROR"}));
  EXPECT_TRUE(heard_b.empty());
  EXPECT_EQ(a.LastIOStatusID(), "ERROR");
  EXPECT_FALSE(ui_.IsWindowLoaded(text::kWindowName));

  a.DeliverAssignment(Variant::Text("{A}"), Variant::Text("nowhere"));
  EXPECT_TRUE(ui_.IsWindowLoaded(text::kWindowName));
  b.CleanUp();
  EXPECT_TRUE(ui_.IsWindowLoaded(text::kWindowName));
  a.CleanUp();
  EXPECT_FALSE(ui_.IsWindowLoaded(text::kWindowName));
  EXPECT_EQ(state_.transfer.window, nullptr);
  a.transfer_window()->Activate();  // closed before it ran: it never runs
  EXPECT_EQ(heard_a.size(), 2u);
}

}  // namespace
}  // namespace brisken::transfer
