// init and settings.
#include <ostream>

#include "cli/command.h"
#include "cli/json_output.h"
#include "core/automation/io.h"

namespace brisken::cli {
namespace {

ordered_json SettingsJson(config::SettingsRecord r) {
  ordered_json j;
  for (const config::SettingField& f : config::SettingFieldsOf(r)) {
    if (f.text) {
      j[f.key] = NameText(*f.text);
    } else {
      j[f.key] = *f.number;
    }
  }
  return j;
}

}  // namespace

int RunInit(CommandContext& ctx) {
  automation::IO io(*ctx.state);
  if (auto location = TakeOption(ctx.args, "--temp-file-location"))
    io.SetTempFileLocation(*location);
  io.Init();
  const bool ok = io.CommandStatus() == "OK";
  if (ctx.json) {
    ordered_json j;
    j["command_status"] = io.CommandStatus();
    j["session_folder"] = NameText(ctx.state->session_folder);
    j["process_id"] = io.ProcessID();
    j["version"] = io.Version();
    PrintJson(*ctx.out, j);
  } else {
    *ctx.out << "command status: " << io.CommandStatus() << "\n"
             << "session folder: " << ctx.state->session_folder << "\n";
  }
  return ok ? 0 : 1;
}

int RunSettings(CommandContext& ctx) {
  config::Settings& settings = ctx.state->settings;
  if (!ctx.args.empty() && ctx.args[0] == "set") {
    if (ctx.args.size() != 3) {
      *ctx.err << "usage: brisken-cli settings set KEY VALUE\n";
      return 2;
    }
    if (!settings.WriteSetting(ctx.args[1], ctx.args[2])) {
      *ctx.err << "brisken-cli: cannot write " << settings.ini_path() << "\n";
      return 1;
    }
  } else if (!ctx.args.empty()) {
    *ctx.err << "usage: brisken-cli settings [set KEY VALUE]\n";
    return 2;
  }
  settings.LoadSettings();
  ordered_json values = SettingsJson(settings.record());
  if (ctx.json) {
    ordered_json j;
    j["file"] = NameText(settings.ini_path());
    j["settings"] = values;
    PrintJson(*ctx.out, j);
  } else {
    *ctx.out << "[" << config::kSection << "] in " << settings.ini_path() << "\n";
    for (const auto& [key, value] : values.items())
      *ctx.out << key << "=" << (value.is_string() ? value.get<std::string>() : value.dump())
               << "\n";
  }
  return 0;
}

}  // namespace brisken::cli
