// What every brisken-cli command gets: its arguments after the command name, the global options and
// the process it runs in; and the one table of commands, their options and their usage.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "core/automation/process_state.h"

namespace brisken::cli {

class ConsoleUi;
struct Command;

struct CommandContext {
  std::vector<std::string> args;  // after the command word(s), global options removed
  bool json = false;              // --json: machine-readable output on stdout
  const Command* command = nullptr;
  ProcessState* state = nullptr;
  ConsoleUi* ui = nullptr;
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
};

using CommandFn = int (*)(CommandContext& ctx);

// One option of a command. The command line is checked against these before the command runs, so
// a command may take its options with TakeOption / TakeAll / TakeFlag without checking them again.
struct Option {
  enum Use { kOptional, kRequired, kRepeated };
  const char* name;   // "--server"
  const char* value;  // what follows it in the usage ("HOST[:PORT]"); nullptr for a flag
  Use use = kOptional;
};

struct Command {
  const char* name;  // "upload", or a command and its subcommand: "photo shrink"
  CommandFn run;
  const char* operands;  // "SRC DST", "" for none
  int min_operands;
  int max_operands;  // -1: any number
  const char* summary;
  std::vector<Option> options;
};

// Every command, in the order the usage lists them.
const std::vector<Command>& Commands();

// "usage: brisken-cli ..." and one line per command (with its options) and the global options.
void PrintUsage(std::ostream& out);
// The usage of every command whose name is, or begins with, group ("photo" gives both photo
// commands; "upload" the one).
void PrintUsageOf(std::ostream& out, const std::string& group);
// The running command's usage on the error stream; returns the exit code of a bad command line.
int UsageError(CommandContext& ctx);

// Checks args (the words after the command) against command's options and operand count; false
// with *error naming the first fault ("unknown option --serverr; did you mean --server?").
bool CheckArguments(const Command& command, const std::vector<std::string>& args,
                    std::string* error);
// The closest of candidates to word, when it is close enough to be a likely typo; "" otherwise.
std::string ClosestMatch(const std::string& word, const std::vector<std::string>& candidates);

// Returns the value after option name in args and removes both; nullopt when absent.
std::optional<std::string> TakeOption(std::vector<std::string>& args, const std::string& name);
// Every value given after option name, in order, all removed from args.
std::vector<std::string> TakeAll(std::vector<std::string>& args, const std::string& name);
// Removes a flag from args; true when it was there.
bool TakeFlag(std::vector<std::string>& args, const std::string& name);

// Commands, one function each, grouped by subsystem in their own files.
int RunInit(CommandContext& ctx);
int RunSettings(CommandContext& ctx);
int RunSettingsList(CommandContext& ctx);
int RunSettingsSet(CommandContext& ctx);
int RunPost(CommandContext& ctx);
int RunPhotoShrink(CommandContext& ctx);
int RunPhotoList(CommandContext& ctx);
int RunCaptureWatch(CommandContext& ctx);
int RunEstimateInfo(CommandContext& ctx);
int RunEstimateField(CommandContext& ctx);
int RunEstimateList(CommandContext& ctx);
int RunEstimateAttach(CommandContext& ctx);
int RunEstimateLocateMie(CommandContext& ctx);
int RunUpload(CommandContext& ctx);
int RunDeliver(CommandContext& ctx);
int RunDeliverMie(CommandContext& ctx);
int RunBridge(CommandContext& ctx);
int RunBridgeAllow(CommandContext& ctx);
int RunBridgeDeny(CommandContext& ctx);
int RunBridgeList(CommandContext& ctx);
int RunConform(CommandContext& ctx);

}  // namespace brisken::cli
