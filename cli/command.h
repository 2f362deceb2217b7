// What every brisken-cli command gets: its arguments after the command name, the global options and
// the process it runs in.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/automation/process_state.h"

namespace brisken::cli {

class ConsoleUi;

struct CommandContext {
  std::vector<std::string> args;  // after the command word, global options removed
  bool json = false;              // --json: machine-readable output on stdout
  ProcessState* state = nullptr;
  ConsoleUi* ui = nullptr;
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
};

using CommandFn = int (*)(CommandContext& ctx);

struct Command {
  const char* name;
  CommandFn run;
  const char* usage;
};

// Returns the value after option name in args and removes both; nullopt when absent.
std::optional<std::string> TakeOption(std::vector<std::string>& args, const std::string& name);
// Every value given after option name, in order, all removed from args.
std::vector<std::string> TakeAll(std::vector<std::string>& args, const std::string& name);
// Removes a flag from args; true when it was there.
bool TakeFlag(std::vector<std::string>& args, const std::string& name);

// Commands, one function each, grouped by subsystem in their own files.
int RunInit(CommandContext& ctx);
int RunSettings(CommandContext& ctx);
int RunPost(CommandContext& ctx);
int RunPhoto(CommandContext& ctx);
int RunCapture(CommandContext& ctx);
int RunEstimate(CommandContext& ctx);
int RunUpload(CommandContext& ctx);
int RunDeliver(CommandContext& ctx);
int RunDeliverMie(CommandContext& ctx);
int RunBridge(CommandContext& ctx);
int RunConform(CommandContext& ctx);

}  // namespace brisken::cli
