// The commands of brisken-cli, their operands and options: the usage texts are made from this
// table and the command line is checked against it, so a new option is one line here.
#include <ostream>

#include "cli/command.h"
#include "cli/console_ui.h"

namespace brisken::cli {
namespace {

using O = Option;

// The options every transfer command shares.
const O kServer{"--server", "HOST[:PORT]", O::kRequired};
const O kSecure{"--secure", nullptr};

// Brackets mark what may be left out and dots what may be repeated: "--server HOST[:PORT]" when
// required, "[--secure]" for an optional flag, "[--photo PATH]..." for a repeated option, which
// the usage thus shows as optional too.
std::string OptionUsage(const Option& o) {
  std::string text = o.name;
  if (o.value != nullptr) text += std::string(" ") + o.value;
  if (o.use == Option::kRequired) return text;
  return "[" + text + "]" + (o.use == Option::kRepeated ? "..." : "");
}

// The command with its operands and options, wrapped before 100 columns; lines after the first
// start with indent.
std::string CommandUsage(const Command& c, const std::string& indent) {
  constexpr size_t kWidth = 100;
  std::string text = c.name;
  if (*c.operands != '\0') text += std::string(" ") + c.operands;
  // Index in text where the current line begins, so text.size() - line_start is the length of that
  // line. It stays 0 until the first wrap.
  size_t line_start = 0;
  for (const Option& o : c.options) {
    const std::string word = OptionUsage(o);
    // Adds up the line so far, the new word, one blank and the indent width as a margin. With an
    // indent of 8, a line of 70 still takes a word of 21 (70 + 21 + 8 + 1 = 100), while one of 22
    // starts a new line. A word is placed whole, even if it is longer than a line.
    if (text.size() - line_start + word.size() + indent.size() + 1 > kWidth) {
      text += "\n" + indent;
      // Points just past the newline, so the indent counts toward the new line's length.
      line_start = text.size() - indent.size();
    } else {
      text += " ";
    }
    text += word;
  }
  return text;
}

// Printed by PrintUsage alone. These options are not rows of the table, so a new one has to be
// added to this text by hand.
constexpr char kGlobalOptions[] =
    "options for every command:\n"
    "  --json        print the result as JSON on stdout\n"
    "  --yes | --no  answer every question Yes (OK, Retry) or No (Cancel) without asking\n"
    "  -h, --help    show the usage of brisken-cli or of the command and do nothing else\n"
    "  --version     show the version and do nothing else\n";

}  // namespace

// Built on the first call and kept until the program ends, so a pointer to a Command, such as the
// one in CommandContext, stays valid. The bridge rows exist only in builds that define
// BRISKEN_CLI_BRIDGE; without it neither the usage nor a search of this table finds them.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"init", RunInit, "", 0, 0, "claim a session folder", {{"--temp-file-location", "PATH"}}},
      {"settings", RunSettings, "", 0, 0, "show the settings and the file they are in", {}},
      {"settings list", RunSettingsList, "", 0, 0, "explain every setting in one line", {}},
      {"settings set",
       RunSettingsSet,
       "KEY VALUE",
       2,
       2,
       "check and write one setting; --force takes a folder that does not exist yet",
       {{"--force", nullptr}}},
      {"post",
       RunPost,
       "",
       0,
       0,
       "one request through the HTTP poster; prints its reply",
       {kServer,
        kSecure,
        {"--page", "PAGE", O::kRequired},
        {"--body", "TEXT", O::kRequired},
        {"--file", "PATH"}}},
      {"photo shrink", RunPhotoShrink, "SRC DST", 2, 2, "reduce a photo", {{"--width", "N"}}},
      {"photo list", RunPhotoList, "", 0, 0, "list the photo folder", {{"--vin", "V"}}},
      {"capture watch",
       RunCaptureWatch,
       "",
       0,
       0,
       "arm print capture and collect documents",
       {{"--seconds", "N"}}},
      {"estimate info", RunEstimateInfo, "PATH.env", 1, 1, "read an estimate's summary", {}},
      {"estimate field", RunEstimateField, "PATH.env NAME", 2, 2, "read one field", {}},
      {"estimate list", RunEstimateList, "", 0, 0, "list the estimates in the EMS folders", {}},
      {"estimate attach",
       RunEstimateAttach,
       "PATH.env",
       1,
       1,
       "check an estimate the way an upload attaches it",
       {}},
      {"estimate locate-mie",
       RunEstimateLocateMie,
       "CLAIM",
       1,
       1,
       "find the MIE file of a claim",
       {}},
      {"upload",
       RunUpload,
       "",
       0,
       0,
       "collect the items and send them in one transaction",
       {kServer,
        kSecure,
        {"--assignment", "G", O::kRequired},
        {"--worker", "W", O::kRequired},
        {"--worker-type", "T", O::kRequired},
        {"--estimate", "PATH.env", O::kRepeated},
        {"--photo", "PATH", O::kRepeated},
        {"--pdf", "PATH", O::kRepeated},
        {"--file", "PATH", O::kRepeated},
        {"--no-chunks", nullptr},
        {"--retries", "N"}}},
      {"deliver",
       RunDeliver,
       "",
       0,
       0,
       "write an assignment into the delivery folders",
       {kServer, kSecure, {"--assignment", "G", O::kRequired}}},
      {"deliver-mie",
       RunDeliverMie,
       "",
       0,
       0,
       "save a MIE file into MIEDelivery",
       {kServer, kSecure, {"--estimate-guid", "G", O::kRequired}}},
#ifdef BRISKEN_CLI_BRIDGE
      {"bridge",
       RunBridge,
       "",
       0,
       0,
       "serve web pages on loopback (WebSocket) until stopped",
       {{"--port", "N"}}},
      {"bridge allow", RunBridgeAllow, "ORIGIN", 1, 1, "let pages of an origin connect", {}},
      {"bridge deny", RunBridgeDeny, "ORIGIN", 1, 1, "take an origin off the allow-list", {}},
      {"bridge list", RunBridgeList, "", 0, 0, "show the allowed origins, one a line", {}},
#endif
      {"conform",
       RunConform,
       "",
       0,
       0,
       "check a server's /dataup/ pages against the agent's requests; G is an assignment the "
       "server knows (an upload of test files is committed into it), --mie a MIE it knows",
       {kServer, kSecure, {"--assignment", "G", O::kRequired}, {"--mie", "G"}}},
  };
  return commands;
}

void PrintUsage(std::ostream& out) {
  out << "usage: brisken-cli [--json] [--yes|--no] COMMAND [ARGS]\n\ncommands:\n";
  // Wrapped option lines are indented by 8 and the summary by 6, so the two can be told apart.
  for (const Command& c : Commands())
    out << "  " << CommandUsage(c, "        ") << "\n      " << c.summary << "\n";
  out << "\n" << kGlobalOptions;
}

void PrintUsageOf(std::ostream& out, const std::string& group) {
  for (const Command& c : Commands()) {
    const std::string name = c.name;
    // rfind with position 0 tests only the start of the name. The added blank limits the match to
    // whole words: "deliver" does not bring in "deliver-mie", while "estimate" finds each of its
    // subcommands. A group that matches nothing prints nothing.
    if (name == group || name.rfind(group + " ", 0) == 0)
      out << "usage: brisken-cli " << CommandUsage(c, "           ") << "\n       " << c.summary
          << "\n";
  }
}

// Needs ctx.command to be set. Its name is used as a group, so a bad "settings" line also prints
// the usage of "settings list" and "settings set".
int UsageError(CommandContext& ctx) {
  PrintUsageOf(*ctx.err, ctx.command->name);
  return 2;
}

}  // namespace brisken::cli
