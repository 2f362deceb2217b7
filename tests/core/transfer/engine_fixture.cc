/*
 * Prepares a reference server and runs a transfer window against it for the tests. StartServer
 * creates server_, so it comes before the seeding, running and dump calls that use it. Run lets an
 * IO command create the window, then activates it while an EngineWatch is attached. The status
 * events are returned, while engine_ and watch_ stay as members so that a test can inspect both
 * after the IO is gone.
 */
#include "tests/core/transfer/engine_fixture.h"

namespace brisken::transfer {

using automation::Variant;

void EngineWatch::ValueChanged(std::string_view name) {
  if (name == TransferEngine::kMessageValue) {
    // The record is made before the callback, so on_message already finds the current text at the
    // end of messages.
    messages.push_back(engine_->message());
    if (on_message) on_message(engine_->message());
  } else if (name == TransferEngine::kPercentValue) {
    percents.push_back(engine_->percent());
    if (on_percent) on_percent(engine_->percent());
  } else if (name == TransferEngine::kCloseRefusedValue) {
    ++close_refusals;
  }
}

void EngineTest::SetUp() {
  PosterTest::SetUp();
  poster_ = std::make_unique<testing::ScriptedPoster>(registered_.get());
  state_.transfer.poster_factory = poster_.get();
  env_.pump_step = 0.01f;  // the closing pause ends after a few pumps
}

void EngineTest::StartServer(std::vector<std::string> faults, const std::string& basename) {
  server_ = std::make_unique<testing::DataupServer>(std::move(faults));
  ASSERT_TRUE(server_->running());
  SeedAssignment({}, basename);
}

void EngineTest::SeedAssignment(const std::map<std::string, std::string>& parts,
                                const std::string& basename) {
  std::vector<std::string> args = {"--guid", kAssignment, "--claim",     "CLM-1",      "--policy",
                                   "POL-9",  "--company", "Acme Mutual", "--basename", basename};
  // Each part's bytes go to a local file first, because the command takes name=path: part "X" is
  // passed as X= followed by the path of seed-X.
  for (const auto& [part, bytes] : parts) {
    args.push_back("--part");
    args.push_back(part + "=" + dir_.WriteFile("seed-" + part, bytes));
  }
  ASSERT_EQ(server_->RunCommand("seed-assignment", args), 0);
}

void EngineTest::SeedMie(const std::string& bytes) {
  ASSERT_EQ(server_->RunCommand("seed-mie",
                                {"--guid", "{E}", "--file", dir_.WriteFile("seed-mie", bytes)}),
            0);
}

std::vector<std::string> EngineTest::Run(const std::function<void(automation::IO&)>& command) {
  std::vector<std::string> events;
  automation::IO io(state_);
  io.on_io_status = [&](const std::string& status, const std::string& message) {
    events.push_back(status + "/" + message);
  };
  command(io);
  engine_ = io.transfer_window();
  // A command that leaves no window still returns its status events; nothing is watched or
  // activated then.
  if (!engine_) return events;
  watch_ = std::make_unique<EngineWatch>(engine_.get());
  engine_->notifier().AddObserver(watch_.get());
  // The hook comes after AddObserver and before Activate, so callbacks it sets on the watch are in
  // place for the first change.
  if (before_run_) before_run_(*watch_);
  engine_->Activate();
  engine_->notifier().RemoveObserver(watch_.get());
  return events;
}

std::vector<std::string> EngineTest::RunUpload() {
  return Run([&](automation::IO& io) {
    io.MoveFilesToServer(Variant::Text(kAssignment), Variant::Text("{W}"), Variant::Text("7"),
                         Variant::Text(server_->server_name()));
  });
}

std::vector<std::string> EngineTest::RunDeliver() {
  return Run([&](automation::IO& io) {
    io.DeliverAssignment(Variant::Text(kAssignment), Variant::Text(server_->server_name()));
  });
}

nlohmann::json EngineTest::FirstTransaction() {
  nlohmann::json dump = server_->Dump();
  // With no transactions the result is a null JSON value, which avoids indexing an empty array.
  return dump["transactions"].empty() ? nlohmann::json() : dump["transactions"][0];
}

std::vector<std::string> EngineTest::BoxTitles() const {
  std::vector<std::string> titles;
  for (const platform::MessageBox& box : ui_.boxes) titles.push_back(box.title);
  return titles;
}

}  // namespace brisken::transfer
