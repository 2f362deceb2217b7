// bridge: the browser door without a display. Pages on the allow-list drive the agent; message
// boxes are answered by --yes / --no (or at the terminal); an origin not on the list is refused,
// since there is nobody to ask.
#include <pthread.h>
#include <signal.h>

#include <iostream>
#include <thread>

#include "bridge/bridge.h"
#include "bridge/bridge_settings.h"
#include "bridge/headless_windows.h"
#include "bridge/work_queue.h"
#include "cli/command.h"
#include "cli/console_ui.h"

namespace brisken::cli {
namespace {

// Pending events of a long step are the page's calls and the heartbeat waiting in the queue.
class PumpingEnv : public platform::EnvWrapper {
 public:
  PumpingEnv(platform::Env* target, bridge::WorkQueue& queue) : EnvWrapper(target), queue_(queue) {}
  void ProcessPendingEvents() override { queue_.RunPending(); }

 private:
  bridge::WorkQueue& queue_;
};

}  // namespace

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

  // SIGINT and SIGTERM end the loop; they are taken by one thread so no handler runs inside IO.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  bridge::WorkQueue ui_thread;
  PumpingEnv env(ctx.state->env, ui_thread);
  bridge::HeadlessWindows windows(*ctx.ui, ui_thread);
  ProcessState state(&env, &windows, ini_path);
  windows.RunTransfersOf(&state);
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

  std::thread signal_waiter([&stop_signals, &ui_thread] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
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
