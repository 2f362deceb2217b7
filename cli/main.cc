// brisken-cli: the program's core driven from the command line.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>

#include "cli/command.h"
#include "cli/console_ui.h"

namespace brisken::cli {
namespace {

// One line per command; each subsystem adds its own.
const Command kCommands[] = {
    {"init", RunInit, "init                     claim a session folder"},
    {"settings", RunSettings, "settings [set KEY VALUE] show the settings, or write one key"},
    {"post", RunPost,
     "post --server HOST[:PORT] [--secure] --page PAGE --body TEXT [--file PATH]\n"
     "                           one request through the HTTP poster; prints its reply"},
    {"photo", RunPhoto,
     "photo shrink SRC DST [--width N] | photo list [--vin V]  reduce a photo; list the photo "
     "folder"},
    {"capture", RunCapture, "capture watch [--seconds N]  arm print capture and collect documents"},
    {"estimate", RunEstimate,
     "estimate info|field|list|attach|locate-mie  read EMS estimates (see 'estimate')"},
    {"upload", RunUpload,
     "upload --server HOST[:PORT] [--secure] --assignment G --worker W --worker-type T\n"
     "         [--estimate PATH.env]... [--photo PATH]... [--pdf PATH]... [--file PATH]...\n"
     "         [--no-chunks]        collect the items and send them in one transaction"},
    {"deliver", RunDeliver,
     "deliver --server HOST[:PORT] [--secure] --assignment G  write an assignment into the "
     "delivery folders"},
    {"deliver-mie", RunDeliverMie,
     "deliver-mie --server HOST[:PORT] [--secure] --estimate-guid G  save a MIE file into "
     "MIEDelivery"},
    {"bridge", RunBridge,
     "bridge [--port N]        serve web pages on loopback (WebSocket) until stopped;\n"
     "         allow ORIGIN | deny ORIGIN | list   keep the origins allowed to connect"},
    {"conform", RunConform,
     "conform --server HOST[:PORT] [--secure] --assignment G [--mie G]\n"
     "                           check a server's /dataup/ pages against the agent's requests"},
};

void PrintUsage(std::ostream& out) {
  out << "usage: brisken-cli [--json] [--yes|--no] COMMAND ...\n\ncommands:\n";
  for (const Command& c : kCommands) out << "  " << c.usage << "\n";
}

}  // namespace

std::optional<std::string> TakeOption(std::vector<std::string>& args, const std::string& name) {
  auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end() || it + 1 == args.end()) return std::nullopt;
  std::string value = *(it + 1);
  args.erase(it, it + 2);
  return value;
}

std::vector<std::string> TakeAll(std::vector<std::string>& args, const std::string& name) {
  std::vector<std::string> values;
  while (auto value = TakeOption(args, name)) values.push_back(*value);
  return values;
}

bool TakeFlag(std::vector<std::string>& args, const std::string& name) {
  auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

}  // namespace brisken::cli

int main(int argc, char** argv) {
  using namespace brisken;
  std::vector<std::string> args(argv + 1, argv + argc);
  cli::ConsoleUi ui(std::cin, std::cerr);
  cli::CommandContext ctx;
  ctx.json = cli::TakeFlag(args, "--json");
  if (cli::TakeFlag(args, "--yes")) ui.preset_answer = true;
  if (cli::TakeFlag(args, "--no")) ui.preset_answer = false;
  ui.interactive = ::isatty(STDIN_FILENO) != 0;
  if (args.empty() || args[0] == "--help" || args[0] == "help") {
    cli::PrintUsage(args.empty() ? std::cerr : std::cout);
    return args.empty() ? 2 : 0;
  }
  for (const cli::Command& c : cli::kCommands) {
    if (args[0] != c.name) continue;
    ProcessState state(platform::Env::Default(), &ui);
    ctx.args.assign(args.begin() + 1, args.end());
    ctx.state = &state;
    ctx.ui = &ui;
    ctx.out = &std::cout;
    ctx.err = &std::cerr;
    return c.run(ctx);
  }
  std::cerr << "brisken-cli: unknown command '" << args[0] << "'\n";
  cli::PrintUsage(std::cerr);
  return 2;
}
