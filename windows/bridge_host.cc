/*
 * Reads the bridge's settings, opens its port and starts it, handing the caller the running bridge
 * or nullptr. Progress and failure go to stderr.
 */
#include "windows/bridge_host.h"

#include <cstdio>

#include "bridge/bridge_settings.h"
#include "platform/fs.h"

namespace brisken::windows {
namespace {

void Log(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

std::unique_ptr<bridge::Bridge> OpenBridge(ProcessState& state, bridge::UiThread& ui,
                                           bridge::OriginPrompt* prompt) {
  // The installer's defaults beside the program, beneath the user's own settings.
  bridge::BridgeOptions options;
  const std::string folder = platform::ProgramFolder();
  // Without a known program folder no defaults path is set here.
  if (!folder.empty())
    options.settings_defaults = platform::JoinPath(folder, bridge::kBridgeDefaultsFile);
  // Loaded before options is moved into the bridge, since the defaults path is read from it.
  const bridge::BridgeSettings settings =
      bridge::LoadBridgeSettings(state.settings.ini_path(), options.settings_defaults);
  options.log = Log;
  options.prompt = prompt;
  auto door = std::make_unique<bridge::Bridge>(state, ui, std::move(options));
  std::string error;
  // Start is reached only with an open port; on failure the bridge is destroyed on return.
  if (!door->Open(settings.port, &error)) {
    Log("bridge: " + error);
    return nullptr;
  }
  Log("bridge: listening on port " + std::to_string(door->port()));
  door->Start();
  return door;
}

}  // namespace brisken::windows
