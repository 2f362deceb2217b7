// A bridge in the test process: fake environment, scripted message boxes, a UI thread of its own
// and a free loopback port. Settings live in the test folder; AllowOrigin writes the allow-list.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/bridge.h"
#include "bridge/headless_windows.h"
#include "bridge/work_queue.h"
#include "tests/support/fake_env.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace brisken::testing {

inline constexpr char kPageOrigin[] = "https://claims.example.com";

// A listening socket on 127.0.0.1 at a free port (in *port); -1 on failure.
int ListenOnLoopback(uint16_t* port);

// Polls condition until it holds or a generous time-out passes.
bool WaitUntil(const std::function<bool()>& condition);

class BridgeFixture : public ::testing::Test {
 protected:
  BridgeFixture();
  ~BridgeFixture() override;

  void AllowOrigin(const std::string& origin);
  // Starts the bridge; prompt nullptr refuses unknown origins.
  void StartBridge(bridge::OriginPrompt* prompt = nullptr, bridge::ServerLimits limits = {});
  uint16_t port() const { return bridge_->port(); }

  // Runs work on the bridge's UI thread and waits for it.
  void OnUiThread(const std::function<void()>& work);
  size_t ObjectCount();
  std::vector<std::string> Log();
  // Waits (generously) until a log line contains text; some lines follow what the page sees.
  bool WaitForLog(const std::string& text);

  TempDir dir_;
  FakeEnv env_{dir_.path()};
  ScriptedUi ui_;
  bridge::WorkQueue queue_;
  bridge::HeadlessWindows windows_{ui_, queue_};
  ProcessState state_{&env_, &windows_};

 private:
  std::thread ui_thread_;
  std::unique_ptr<bridge::Bridge> bridge_;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
};

}  // namespace brisken::testing
