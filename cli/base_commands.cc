// init and settings.
#include <ostream>

#include "cli/command.h"
#include "cli/json_output.h"
#include "core/automation/io.h"
#include "core/config/setting_check.h"

namespace brisken::cli {
namespace {

// Copies the fields into JSON in the order SettingFieldsOf gives them. A field carries either a
// text or a number pointer, so a null text means number is dereferenced; a third kind of field
// would need its own branch here.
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

// The exit code is 0 only when the command status is exactly "OK". The result is printed after a
// failed init too, so a caller can read the status either way.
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

// Reloads before printing, so the output is what the file holds now and not what an earlier step
// left in memory; RunSettingsSet ends with this call to show its result.
int RunSettings(CommandContext& ctx) {
  config::Settings& settings = ctx.state->settings;
  settings.LoadSettings();
  ordered_json values = SettingsJson(settings.record());
  if (ctx.json) {
    ordered_json j;
    j["file"] = NameText(settings.ini_path());
    j["settings"] = values;
    PrintJson(*ctx.out, j);
  } else {
    *ctx.out << "[" << config::kSection << "] in " << settings.ini_path() << "\n";
    // dump() would put quotes around a string, so text is unwrapped first: abc prints as key=abc,
    // not key="abc".
    for (const auto& [key, value] : values.items())
      *ctx.out << key << "=" << (value.is_string() ? value.get<std::string>() : value.dump())
               << "\n";
  }
  return 0;
}

// Works from a default-constructed record, since only the descriptions of the fields are used; the
// current values are not loaded.
int RunSettingsList(CommandContext& ctx) {
  config::SettingsRecord record;
  ordered_json list = ordered_json::array();
  for (const config::SettingField& f : config::SettingFieldsOf(record)) {
    list.push_back({{"key", f.key},
                    {"meaning", f.meaning},
                    {"default", f.default_text},
                    {"valid", config::ValidValuesText(f)}});
  }
  if (ctx.json) {
    PrintJson(*ctx.out, list);
    return 0;
  }
  for (const auto& j : list) {
    *ctx.out << j["key"].get<std::string>() << ": " << j["meaning"].get<std::string>() << "; "
             << j["valid"].get<std::string>() << "\n";
  }
  return 0;
}

int RunSettingsSet(CommandContext& ctx) {
  // Taken out before the operands are read: in "settings set --force KEY VALUE", args[0] would
  // otherwise be the flag. The table's operand count of exactly 2 is what makes args[0] and
  // args[1] valid.
  const bool force = TakeFlag(ctx.args, "--force");
  config::Settings& settings = ctx.state->settings;
  config::SettingField field;
  if (!config::FindSettingField(settings.record(), ctx.args[0], &field)) {
    std::vector<std::string> keys;
    for (const config::SettingField& f : config::SettingFieldsOf(settings.record()))
      keys.push_back(f.key);
    const std::string near = ClosestMatch(ctx.args[0], keys);
    *ctx.err << "brisken-cli: unknown setting '" << ctx.args[0] << "'"
             << (near.empty() ? "" : "; did you mean '" + near + "'?") << "\nThe settings are:";
    for (const std::string& key : keys) *ctx.err << " " << key << (key == keys.back() ? "" : ",");
    *ctx.err << "\n(brisken-cli settings list explains each)\n";
    return 2;
  }
  std::string value, error;
  // The string put into value, not args[1], is what gets written. A refused value exits with 2
  // like an unknown key; 1 means the write failed.
  if (!config::CheckSettingValue(field, ctx.args[1], force, &value, &error)) {
    *ctx.err << "brisken-cli: " << error << "\n";
    return 2;
  }
  if (!settings.WriteSetting(field.key, value)) {
    *ctx.err << "brisken-cli: cannot write " << settings.ini_path() << "\n";
    return 1;
  }
  return RunSettings(ctx);
}

}  // namespace brisken::cli
