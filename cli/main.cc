// brisken-cli: the program's core driven from the command line.
#include <algorithm>
#include <iostream>

#include "cli/command.h"
#include "cli/console_ui.h"
#include "core/automation/io.h"
#include "platform/console.h"

namespace brisken::cli {
namespace {

// The row for the words at the start of args: a command and its subcommand ("photo list") before
// a command alone; *words is how many words named it.
const Command* FindCommand(const std::vector<std::string>& args, size_t* words) {
  for (size_t n : {size_t{2}, size_t{1}}) {
    if (args.size() < n) continue;
    std::string name = args[0];
    if (n == 2) name += " " + args[1];
    for (const Command& c : Commands()) {
      if (name == c.name) {
        *words = n;
        return &c;
      }
    }
  }
  return nullptr;
}

// The first words of every command ("photo", "upload"): what a mistyped command is compared with.
std::vector<std::string> CommandWords() {
  std::vector<std::string> words;
  for (const Command& c : Commands()) {
    std::string first = c.name;
    first = first.substr(0, first.find(' '));
    if (std::find(words.begin(), words.end(), first) == words.end()) words.push_back(first);
  }
  return words;
}

int Run(std::vector<std::string> args) {
  ConsoleUi ui(std::cin, std::cerr);
  CommandContext ctx;
  ctx.json = TakeFlag(args, "--json");
  const bool yes = TakeFlag(args, "--yes");
  const bool no = TakeFlag(args, "--no");
  const bool help = TakeFlag(args, "--help") | TakeFlag(args, "-h");
  const bool version = TakeFlag(args, "--version");
  if (version) {
    std::cout << "brisken-cli " << automation::kVersionText << "\n";
    return 0;
  }
  if (yes && no) {
    std::cerr << "brisken-cli: --yes and --no cannot be given together\n";
    return 2;
  }
  if (yes || no) ui.preset_answer = yes;
  ui.interactive = platform::IsTerminal(platform::StdStream::kIn);

  if (args.empty() || args[0] == "help") {
    if (args.size() > 1) {
      PrintUsageOf(std::cout, args[1]);
      return 0;
    }
    PrintUsage(help || !args.empty() ? std::cout : std::cerr);
    return help || !args.empty() ? 0 : 2;
  }
  size_t words = 0;
  const Command* command = FindCommand(args, &words);
  const std::vector<std::string> known = CommandWords();
  if (command == nullptr) {
    // A group without its subcommand ("photo"), or with one it lacks.
    if (std::find(known.begin(), known.end(), args[0]) != known.end()) {
      if (!help && args.size() > 1)
        std::cerr << "brisken-cli: unknown command '" << args[0] << " " << args[1] << "'\n";
      PrintUsageOf(help ? std::cout : std::cerr, args[0]);
      return help ? 0 : 2;
    }
    const std::string near = ClosestMatch(args[0], known);
    std::cerr << "brisken-cli: unknown command '" << args[0] << "'"
              << (near.empty() ? "" : "; did you mean '" + near + "'?") << "\n"
              << "(brisken-cli --help lists the commands)\n";
    return 2;
  }
  if (help) {
    PrintUsageOf(std::cout, command->name);
    return 0;
  }
  ctx.args.assign(args.begin() + static_cast<std::ptrdiff_t>(words), args.end());
  ctx.command = command;
  std::string error;
  if (!CheckArguments(*command, ctx.args, &error)) {
    std::cerr << "brisken-cli: " << error << "\n";
    PrintUsageOf(std::cerr, command->name);
    return 2;
  }
  ProcessState state(platform::Env::Default(), &ui);
  ctx.state = &state;
  ctx.ui = &ui;
  ctx.out = &std::cout;
  ctx.err = &std::cerr;
  return command->run(ctx);
}

}  // namespace
}  // namespace brisken::cli

int main(int argc, char** argv) { return brisken::cli::Run({argv + 1, argv + argc}); }
