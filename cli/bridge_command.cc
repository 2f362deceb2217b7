// bridge: the browser door without a display. Pages on the allow-list drive the agent; message
// boxes are answered by --yes / --no (or at the terminal); an origin not on the list is refused,
// since there is nobody to ask. "bridge allow|deny|list" keep the allow-list.
#ifdef _WIN32
#include "platform/win32/windows_api.h"  // first: the bridge's network headers bring windows.h
#endif

#include <future>
#include <iostream>
#include <thread>

#include "bridge/bridge.h"
#include "bridge/bridge_settings.h"
#include "bridge/headless_windows.h"
#include "bridge/work_queue.h"
#include "cli/command.h"
#include "cli/console_ui.h"
#include "core/transfer/off_thread_poster.h"
#include "core/transfer/poster_setup.h"
#include "platform/console.h"

namespace brisken::cli {
namespace {

// Pending events of a long step are the page's calls, the network and the heartbeat, all waiting
// in the queue.
class PumpingEnv : public platform::EnvWrapper {
 public:
  PumpingEnv(platform::Env* target, bridge::WorkQueue& queue) : EnvWrapper(target), queue_(queue) {}
  void ProcessPendingEvents() override { queue_.RunPending(); }

 private:
  bridge::WorkQueue& queue_;
};

// A post runs on a worker while the queue keeps serving every page. Once the queue has stopped
// the post is still waited for, without events.
class QueueEventWait : public transfer::EventWait {
 public:
  explicit QueueEventWait(bridge::WorkQueue& queue) : queue_(queue) {}

  std::unique_ptr<Waiting> Begin() override { return std::make_unique<QueueWaiting>(queue_); }

 private:
  class QueueWaiting : public Waiting {
   public:
    explicit QueueWaiting(bridge::WorkQueue& queue) : queue_(queue) {}
    void Wait() override {
      while (!done_) {
        if (!queue_.RunOne()) return finished_.get_future().wait();
      }
    }
    // The worker's side: after the promise is kept this object may be gone; only the queue,
    // which outlives it, is touched.
    void Done() override {
      bridge::WorkQueue& queue = queue_;
      finished_.set_value();
      queue.Post([this] { done_ = true; });
    }

   private:
    bridge::WorkQueue& queue_;
    std::promise<void> finished_;
    bool done_ = false;  // UI thread only
  };

  bridge::WorkQueue& queue_;
};

// allow / deny ORIGIN: one change to the allow-list.
int EditAllowList(CommandContext& ctx, bool allow) {
  const std::string ini_path = ctx.state->settings.ini_path();
  const std::string& origin = ctx.args[0];
  if (!bridge::IsPageOrigin(origin)) {
    *ctx.err << "brisken-cli bridge: '" << origin
             << "' is not a page origin; write it as the browser does, e.g. "
                "https://claims.example.com or http://127.0.0.1:8080\n";
    return 2;
  }
  bool found = true;
  const bool written = allow ? bridge::RememberAllowedOrigin(ini_path, origin)
                             : bridge::ForgetAllowedOrigin(ini_path, origin, &found);
  if (!written) {
    *ctx.err << "brisken-cli bridge: cannot write " << ini_path << "\n";
    return 1;
  }
  if (!found) {
    *ctx.err << "brisken-cli bridge: " << origin << " was not on the allow-list\n";
    return 1;
  }
  *ctx.out << (allow ? "allowed " : "no longer allowed ") << origin << " (in " << ini_path << ")\n";
  return 0;
}

}  // namespace

int RunBridgeAllow(CommandContext& ctx) { return EditAllowList(ctx, true); }
int RunBridgeDeny(CommandContext& ctx) { return EditAllowList(ctx, false); }

int RunBridgeList(CommandContext& ctx) {
  for (const std::string& origin :
       bridge::LoadBridgeSettings(ctx.state->settings.ini_path()).allowed_origins)
    *ctx.out << origin << "\n";
  return 0;
}

int RunBridge(CommandContext& ctx) {
  const std::string ini_path = ctx.state->settings.ini_path();
  uint16_t port = bridge::LoadBridgeSettings(ini_path).port;
  if (auto option = TakeOption(ctx.args, "--port")) {
    const int value = std::atoi(option->c_str());
    if (value < 0 || value > 65535 || (value == 0 && *option != "0")) {
      *ctx.err << "brisken-cli bridge: bad port '" << *option << "'\n";
      return 2;
    }
    port = static_cast<uint16_t>(value);
  }
  // A page's upload needs the poster; without it the bridge still serves everything else.
  transfer::EnsurePoster("brisken-cli", *ctx.err);

  // A request to stop ends the loop; it is taken by one thread so no handler runs inside IO.
  platform::StopRequests stop_requests;

  bridge::WorkQueue ui_thread;
  PumpingEnv env(ctx.state->env, ui_thread);
  bridge::HeadlessWindows windows(*ctx.ui, ui_thread);
  ProcessState state(&env, &windows, ini_path);
  windows.RunTransfersOf(&state);
  QueueEventWait wait(ui_thread);
  transfer::OffThreadPosterFactory poster(transfer::PosterFactory(state.transfer), &wait);
  state.transfer.poster_factory = &poster;
  std::ostream& err = *ctx.err;
  bridge::BridgeOptions options;
  options.log = [&err](const std::string& line) { err << line << std::endl; };
  bridge::Bridge door(state, ui_thread, std::move(options));
  std::string error;
  if (!door.Open(port, &error)) {
    err << "brisken-cli bridge: " << error << "\n";
    return 1;
  }
  *ctx.out << "bridge: listening on port " << door.port() << std::endl;

  std::thread signal_waiter([&stop_requests, &ui_thread] {
    stop_requests.Wait();
    ui_thread.Stop();
  });
  door.Start();
  ui_thread.Run();
  door.Stop();
  signal_waiter.join();
  err << "bridge: stopped\n";
  return 0;
}

}  // namespace brisken::cli
