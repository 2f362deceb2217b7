// upload, deliver and deliver-mie: the agent's main job from the command line. Each fills what the
// page would, starts the transfer window through IO and runs it here, printing every IOStatus.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

#include "cli/command.h"
#include "cli/console_ui.h"
#include "cli/pdf_check.h"
#include "cli/transfer_console.h"
#include "core/automation/io.h"
#include "core/automation/window_requests.h"
#include "core/config/file_helpers.h"
#include "core/ems/estimate_reader.h"
#include "core/media/file_attach.h"
#include "core/media/photo_prep.h"
#include "core/media/print_capture.h"
#include "core/transfer/poster_setup.h"
#include "core/transfer/protocol.h"
#include "platform/console.h"
#include "platform/fs.h"

namespace brisken::cli {
namespace {

using automation::IO;
using automation::Variant;
using nlohmann::ordered_json;

// How often an unattended upload resumes a failing step before it ends.
constexpr int kDefaultRetries = 5;

// Digits only, so signs and spaces are refused, and at most four of them, which keeps std::stoi
// from overflowing. "0" is valid and differs from the nullopt given for bad text.
std::optional<int> ParseRetries(const std::string& text) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoi(text);
}

// A run that ends before or without a transfer window still gives --json its one object.
int Fail(CommandContext& ctx, const std::string& message) {
  *ctx.err << "brisken-cli: " << message << "\n";
  // The reason goes to the error stream in both modes; the object repeats it as "detail" under a
  // fixed status and message.
  if (ctx.json) {
    ordered_json j;
    j["status"] = "ERROR";
    j["message"] = "Error Occurred";
    j["detail"] = message;
    *ctx.out << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  }
  return 1;
}

// Starts the transfer with start (one of IO's transfer commands), runs the window here and reports.
int RunTransfer(CommandContext& ctx, IO& io, bool secure, const std::function<void(IO&)>& start) {
  // The order here matters: the status handler is in place before start, the progress observer
  // before Activate, and results are read after Activate returns. IO's last status then decides
  // the exit code.
  ProcessState& state = *ctx.state;
  ConsoleFormatChooser chooser(*ctx.ui, state.settings.record());
  state.transfer.format_chooser = &chooser;
  state.transfer.close_pause_seconds = 0;  // no window stays up here to be read
  if (secure) io.SetSecure(Variant::Int(1));
  ordered_json events = ordered_json::array();
  // The progress line is meant for a person at a terminal, so it is off for --json and when the
  // error stream is redirected.
  ConsoleProgress progress(*ctx.err, !ctx.json && platform::IsTerminal(platform::StdStream::kErr));
  // Set before start is called, so that a status raised while the window is being set up is
  // recorded too. Every status goes into events, but is printed straight away in text mode only.
  io.on_io_status = [&](const std::string& status, const std::string& message) {
    events.push_back(
        {{"status", status}, {"message", message}, {"detail", io.LastIOStatusDetail()}});
    // Finishes the progress line first, so that the status does not land in the middle of it.
    progress.EndLine();
    if (!ctx.json) *ctx.out << "IOStatus: " << status << " " << message << "\n" << std::flush;
  };
  start(io);
  // Holding a shared_ptr keeps the engine alive for the step counts and delivered paths read
  // below, whatever IO does with its own reference.
  const std::shared_ptr<transfer::TransferEngine> window = io.transfer_window();
  if (!window) return Fail(ctx, "the transfer was not started");
  progress.Watch(*window);
  // progress is a local object, so it is removed again as soon as Activate returns and the engine
  // has no more to tell it.
  window->notifier().AddObserver(&progress);
  window->Activate();
  window->notifier().RemoveObserver(&progress);
  state.transfer.format_chooser = nullptr;

  // COMPLETE is the one status that counts as success; any other last status gives exit code 1.
  const bool ok = io.LastIOStatusID() == "COMPLETE";
  if (ctx.json) {
    ordered_json j;
    j["status"] = io.LastIOStatusID();
    j["message"] = io.LastIOStatusMessage();
    j["detail"] = io.LastIOStatusDetail();
    j["events"] = events;
    // A run that ended before any steps were planned leaves these three keys out, so a reader of
    // the JSON must treat them as optional.
    if (window->StepCount() > 0) {
      j["steps"] = window->StepCount();
      j["total_bytes"] = window->TotalBytes();
      j["bytes_done"] = window->BytesDone();
    }
    j["delivered"] = window->delivered();
    *ctx.out << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  } else {
    // Paths are listed whatever the final status, so files written before a failure are still
    // named.
    for (const std::string& path : window->delivered()) *ctx.out << "written: " << path << "\n";
    if (!io.LastIOStatusDetail().empty())
      *ctx.err << "brisken-cli: " << io.LastIOStatusDetail() << "\n";
  }
  return ok ? 0 : 1;
}

// Claims the session folder the reduced photos and upload chunks go into.
bool OpenSession(CommandContext& ctx, IO& io) {
  // Init has to come before the status is read. Failures go through Fail, so a --json run still
  // prints its object.
  io.Init();
  if (io.CommandStatus() == "OK") return true;
  Fail(ctx, "no session folder: " + io.CommandStatus());
  return false;
}

// Fills the lists the way the agent's own commands do; false after saying what was refused.
bool CollectItems(CommandContext& ctx, IO& io, const std::vector<std::string>& estimates,
                  const std::vector<std::string>& photos, const std::vector<std::string>& pdfs,
                  const std::vector<std::string>& files) {
  // Handles estimates, photos, PDFs and other files in that order and stops at the first one
  // refused. Items attached earlier stay in the lists, so a caller must not start a transfer after
  // false.
  ProcessState& state = *ctx.state;
  for (const std::string& path : estimates) {
    if (io.ManualSelectEMS(Variant::Text(path))) continue;
    ems::EstimateSummary record;
    // ManualSelectEMS says only whether it took the file, so a refused estimate is read a second
    // time to learn why. This text stands when the file does not exist or the reader leaves reason
    // alone.
    std::string reason = "the file is missing or empty";
    if (config::FileExists(path)) ems::ReadEstimateSummary(state.ems, path, &record, &reason);
    Fail(ctx, "cannot attach the estimate " + path + ": " + reason);
    return false;
  }
  const media::MediaDeps media = automation::MediaDepsOf(state);
  for (const std::string& path : photos) {
    std::string error;
    if (!media::AttachPhoto(media, media::PickMode::kAll, "", path, &error)) {
      Fail(ctx, "cannot attach the photo " + path + ": " + error);
      return false;
    }
  }
  for (const std::string& path : pdfs) {
    // The header is checked before anything is added to the lists, so a renamed text file is
    // refused with a clear reason.
    if (!LooksLikePdf(path)) {
      Fail(ctx, "cannot attach the document " + path + ": it is not a PDF file");
      return false;
    }
    // The file name goes through FieldSafeText on its way in, while the path is passed exactly as
    // given.
    if (!platform::FileSizeOf(path) ||
        !media::ConfirmPrintDoc(media, path, transfer::FieldSafeText(config::FileNameOf(path)),
                                false)) {
      Fail(ctx, "cannot attach the document " + path);
      return false;
    }
  }
  for (const std::string& path : files) {
    // The size is read once and dereferenced only after the test, since a missing file gives an
    // empty optional.
    const std::optional<int64_t> size = platform::FileSizeOf(path);
    if (!size || !media::AttachFileByName(media, path, *size)) {
      Fail(ctx, "cannot attach the file " + path);
      return false;
    }
  }
  return true;
}

}  // namespace

// Takes the options, checks them, readies the poster and session, fills the lists and then hands
// over to RunTransfer. Usage mistakes are caught before the session folder is claimed. The four
// item options may be repeated, and their values keep the order in which they were given.
int RunUpload(CommandContext& ctx) {
  auto server = TakeOption(ctx.args, "--server");
  auto assignment = TakeOption(ctx.args, "--assignment");
  auto worker = TakeOption(ctx.args, "--worker");
  auto worker_type = TakeOption(ctx.args, "--worker-type");
  const bool secure = TakeFlag(ctx.args, "--secure");
  const bool no_chunks = TakeFlag(ctx.args, "--no-chunks");
  const auto estimates = TakeAll(ctx.args, "--estimate");
  const auto photos = TakeAll(ctx.args, "--photo");
  const auto pdfs = TakeAll(ctx.args, "--pdf");
  const auto files = TakeAll(ctx.args, "--file");
  const auto retries = TakeOption(ctx.args, "--retries");
  // All known options have been removed by this point, so a leftover word, including an option
  // name without its value, ends in the usage error.
  if (!server || !assignment || !worker || !worker_type || !ctx.args.empty()) {
    return UsageError(ctx);
  }
  if (estimates.empty() && photos.empty() && pdfs.empty() && files.empty()) {
    *ctx.err << "brisken-cli: nothing to upload: give --estimate, --photo, --pdf or --file\n";
    return UsageError(ctx);
  }
  // Empty only when --retries was given and did not parse; without the option the default applies.
  // The message below can therefore use *retries.
  const std::optional<int> resumes = retries ? ParseRetries(*retries) : kDefaultRetries;
  if (!resumes) {
    *ctx.err << "brisken-cli: --retries takes a whole number from 0 to 9999, not \"" << *retries
             << "\"\n";
    return 2;
  }
  // An answer given in advance counts against the retries; a person is asked each time.
  if (ctx.ui->preset_answer == true) ctx.state->transfer.unattended_resumes = *resumes;
  // Checked before the session is opened, so that a machine without a poster does not claim a
  // folder for an upload that cannot start.
  if (!transfer::EnsurePoster("brisken-cli", *ctx.err)) return Fail(ctx, "no HTTP poster");
  IO io(*ctx.state);
  if (!OpenSession(ctx, io)) return 1;
  ctx.state->settings.LoadSettings();
  if (!CollectItems(ctx, io, estimates, photos, pdfs, files)) return 1;
  // Chunking is switched off before the transfer starts, because RunTransfer both starts and runs
  // it.
  if (no_chunks) io.SetChunkFiles(Variant::Int(0));
  // The lambda captures the options by reference. That holds because RunTransfer calls it before
  // returning, while they are still in scope.
  return RunTransfer(ctx, io, secure, [&](IO& o) {
    o.MoveFilesToServer(Variant::Text(*assignment), Variant::Text(*worker),
                        Variant::Text(*worker_type), Variant::Text(*server));
  });
}

// Needs no item lists, so it goes from the session straight to the transfer. The files that arrive
// are reported by RunTransfer from the window's delivered paths.
int RunDeliver(CommandContext& ctx) {
  auto server = TakeOption(ctx.args, "--server");
  auto assignment = TakeOption(ctx.args, "--assignment");
  const bool secure = TakeFlag(ctx.args, "--secure");
  if (!server || !assignment || !ctx.args.empty()) {
    return UsageError(ctx);
  }
  if (!transfer::EnsurePoster("brisken-cli", *ctx.err)) return Fail(ctx, "no HTTP poster");
  IO io(*ctx.state);
  if (!OpenSession(ctx, io)) return 1;
  return RunTransfer(ctx, io, secure, [&](IO& o) {
    o.DeliverAssignment(Variant::Text(*assignment), Variant::Text(*server));
  });
}

// Follows the same path as RunDeliver, but names the estimate by its GUID and has to enable MIE on
// IO before the transfer starts.
int RunDeliverMie(CommandContext& ctx) {
  auto server = TakeOption(ctx.args, "--server");
  auto guid = TakeOption(ctx.args, "--estimate-guid");
  const bool secure = TakeFlag(ctx.args, "--secure");
  if (!server || !guid || !ctx.args.empty()) {
    return UsageError(ctx);
  }
  if (!transfer::EnsurePoster("brisken-cli", *ctx.err)) return Fail(ctx, "no HTTP poster");
  IO io(*ctx.state);
  if (!OpenSession(ctx, io)) return 1;
  io.SetEnableMIE(true);  // asking for a MIE delivery is the consent the page gives otherwise
  // The GUID is passed on as typed; its form is not checked in this function.
  return RunTransfer(ctx, io, secure, [&](IO& o) {
    o.DeliverMIEFile(Variant::Text(*guid), Variant::Text(*server));
  });
}

}  // namespace brisken::cli
