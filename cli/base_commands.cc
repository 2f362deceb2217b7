// init and settings.
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/command.h"
#include "core/automation/io.h"

namespace brisken::cli {
namespace {

nlohmann::ordered_json SettingsJson(const config::SettingsRecord& r) {
  nlohmann::ordered_json j;
  j["Limit EMS Date"] = r.limit_ems_date;
  for (int i = 1; i <= 5; ++i) {
    const std::string n = std::to_string(i);
    j["EMSEstPlatform" + n] = r.delivery_format[i];
    j["EMSImportPath" + n] = r.delivery_folder[i];
    j["EMSExportPath" + n] = r.estimate_folder[i];
  }
  j["EMSEstPlatform6"] = r.delivery_format[6];
  j["ImageAcqMethod"] = r.image_acq_method;
  j["ImageDirectory"] = r.image_directory;
  j["PDFDriver"] = r.pdf_driver;
  j["MIEDelivery"] = r.mie_delivery;
  j["MIERetrieval"] = r.mie_retrieval;
  j["WorkfilePath"] = r.workfile_path;
  j["MonitorPDFPath"] = r.monitor_pdf_path;
  j["PDFSourcePath1"] = r.pdf_source_path[1];
  j["PDFSourcePath2"] = r.pdf_source_path[2];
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
    nlohmann::ordered_json j;
    j["command_status"] = io.CommandStatus();
    j["session_folder"] = ctx.state->session_folder;
    j["process_id"] = io.ProcessID();
    j["version"] = io.Version();
    *ctx.out << j.dump(2) << "\n";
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
  nlohmann::ordered_json values = SettingsJson(settings.record());
  if (ctx.json) {
    nlohmann::ordered_json j;
    j["file"] = settings.ini_path();
    j["settings"] = values;
    *ctx.out << j.dump(2) << "\n";
  } else {
    *ctx.out << "[" << config::kSection << "] in " << settings.ini_path() << "\n";
    for (const auto& [key, value] : values.items())
      *ctx.out << key << "=" << (value.is_string() ? value.get<std::string>() : value.dump())
               << "\n";
  }
  return 0;
}

}  // namespace brisken::cli
