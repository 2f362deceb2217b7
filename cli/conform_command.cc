// conform: checks a server's /dataup/ pages the way the agent uses them, for developers who serve
// the pages from their own application. Exit 0 when every check passed, 1 when one failed.
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/command.h"
#include "cli/conform_checks.h"
#include "core/automation/io.h"
#include "core/transfer/poster_setup.h"

namespace brisken::cli {
namespace {

const char* OutcomeText(conform::Check::Outcome outcome) {
  switch (outcome) {
    case conform::Check::kPass:
      return "ok";
    case conform::Check::kFail:
      return "FAIL";
    case conform::Check::kSkip:
      return "skip";
  }
  return "";
}

// A road's heading is printed whenever the road differs from the one before, so the checks must
// arrive grouped by road, as the three runs in RunConform leave them.
void PrintText(std::ostream& out, const std::vector<conform::Check>& checks) {
  std::string road;
  for (const conform::Check& c : checks) {
    if (c.road != road) {
      road = c.road;
      out << "\n" << road << "\n";
    }
    // The fixed columns take 46 characters for values that fit them. A longer page name pushes the
    // text to its right instead of being cut at 34.
    char head[96];
    std::snprintf(head, sizeof head, "  %-4s %3d %-34s ", OutcomeText(c.outcome), c.number,
                  c.page.c_str());
    out << head << c.what << "\n";
    // A pass takes one line, a skip adds its reason, and a failure adds the request and the reply
    // as well.
    if (c.outcome == conform::Check::kPass) continue;
    out << "            " << c.problem << "\n";
    if (c.outcome == conform::Check::kFail) {
      out << "            request: " << c.request << "\n";
      out << "            reply:   " << c.reply << "\n";
    }
  }
}

}  // namespace

// Both options are taken out of ctx.args first, so whatever is left over is an unknown argument
// and gives the usage error.
int RunConform(CommandContext& ctx) {
  auto server = TakeOption(ctx.args, "--server");
  auto assignment = TakeOption(ctx.args, "--assignment");
  auto mie = TakeOption(ctx.args, "--mie");
  const bool secure = TakeFlag(ctx.args, "--secure");
  if (!server || !assignment || !ctx.args.empty()) return UsageError(ctx);
  if (!transfer::EnsurePoster("brisken-cli", *ctx.err)) return 1;
  // The files to send are made in a session folder of the agent's own.
  automation::IO io(*ctx.state);
  // Init comes before CommandStatus, which tells whether it worked, and before session_folder is
  // used for the work folder below.
  io.Init();
  if (io.CommandStatus() != "OK") {
    *ctx.err << "brisken-cli: no session folder: " << io.CommandStatus() << "\n";
    return 1;
  }
  conform::Target target{*server, secure, *assignment, mie.value_or(""),
                         ctx.state->session_folder + "/Conform"};
  // With an error_code the call reports a failure here instead of throwing, and a folder that
  // already exists is no error.
  std::error_code ec;
  std::filesystem::create_directories(target.work_folder, ec);
  if (ec) {
    *ctx.err << "brisken-cli: cannot make " << target.work_folder << ": " << ec.message() << "\n";
    return 1;
  }
  conform::Checker checker(transfer::PosterFactory(ctx.state->transfer), target);
  // RunRefusals uses the transaction and the photo Location that RunUpload stores in the checker,
  // so these two must keep their order.
  checker.RunUpload();
  checker.RunRefusals();
  checker.RunDelivery();

  const auto& checks = checker.checks();
  int passed = 0, skipped = 0;
  for (const auto& c : checks) {
    passed += c.outcome == conform::Check::kPass;
    skipped += c.outcome == conform::Check::kSkip;
  }
  if (ctx.json) {
    // Replies come from a foreign server and may hold bytes that are not UTF-8. The replace
    // handler in the dump below substitutes them, where the default handler would throw.
    nlohmann::ordered_json j;
    j["server"] = *server;
    j["passed"] = passed;
    j["failed"] = checker.failures();
    j["skipped"] = skipped;
    j["checks"] = nlohmann::ordered_json::array();
    for (const auto& c : checks) {
      j["checks"].push_back({{"number", c.number},
                             {"road", c.road},
                             {"page", c.page},
                             {"what", c.what},
                             {"outcome", OutcomeText(c.outcome)},
                             {"problem", c.problem},
                             {"request", c.request},
                             {"reply", c.reply}});
    }
    *ctx.out << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else {
    *ctx.out << "conformance of the /dataup/ pages of " << *server << " (assignment " << *assignment
             << ")\n";
    PrintText(*ctx.out, checks);
    *ctx.out << "\n"
             << passed << " of " << checks.size() << " checks passed, " << checker.failures()
             << " failed, " << skipped << " skipped\n";
  }
  // Skipped checks do not change the exit code.
  return checker.failures() == 0 ? 0 : 1;
}

}  // namespace brisken::cli
