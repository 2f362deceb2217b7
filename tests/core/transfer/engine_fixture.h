// What the transfer window's tests share: the reference server with one assignment, the poster
// scripted around the real one, and a run through IO the way a page starts it, watching what the
// window shows.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/automation/io.h"
#include "core/transfer/transfer_engine.h"
#include "tests/core/transfer/poster_fixture.h"
#include "tests/support/dataup_server.h"
#include "tests/support/scripted_poster.h"

namespace brisken::transfer {

inline constexpr char kAssignment[] = "{A}";

// Records what the window shows, and lets a test act when the message label changes.
class EngineWatch : public ModelObserver {
 public:
  explicit EngineWatch(TransferEngine* engine) : engine_(engine) {}
  void ValueChanged(std::string_view name) override;

  std::vector<std::string> messages;
  std::vector<int16_t> percents;
  int close_refusals = 0;
  std::function<void(const std::string& message)> on_message;
  std::function<void(int16_t percent)> on_percent;

 private:
  TransferEngine* engine_;
};

class EngineTest : public PosterTest {
 protected:
  void SetUp() override;
  // Starts the server with faults and seeds kAssignment (claim, policy, company, base name).
  void StartServer(std::vector<std::string> faults = {}, const std::string& basename = "B1");
  // Seeds kAssignment anew with exactly these parts (name -> bytes).
  void SeedAssignment(const std::map<std::string, std::string>& parts,
                      const std::string& basename = "B1");
  // Seeds the MIE file "{E}".
  void SeedMie(const std::string& bytes);

  // Runs a transfer command through a fresh IO as the page would and returns the IOStatus events
  // as "STATUS/message". before_run is called with the window before it is activated.
  std::vector<std::string> Run(const std::function<void(automation::IO&)>& command);
  std::vector<std::string> RunUpload();
  std::vector<std::string> RunDeliver();

  // The answers of the server's dump for the first transaction.
  nlohmann::json FirstTransaction();
  // Titles of the boxes shown, in order.
  std::vector<std::string> BoxTitles() const;

  std::unique_ptr<testing::DataupServer> server_;
  std::unique_ptr<testing::ScriptedPoster> poster_;
  std::shared_ptr<TransferEngine> engine_;
  std::unique_ptr<EngineWatch> watch_;
  std::function<void(EngineWatch&)> before_run_;
};

}  // namespace brisken::transfer
