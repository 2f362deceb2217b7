// photo and capture: photo reduction, the photo picker's listing and print capture from the
// command line.
#include <ostream>
#include <thread>

#include "cli/command.h"
#include "cli/json_output.h"
#include "core/automation/io.h"
#include "core/automation/window_requests.h"
#include "core/config/file_helpers.h"
#include "core/media/jpeg_shrink.h"
#include "core/media/media_messages.h"
#include "core/media/photo_picker.h"
#include "core/media/photo_prep.h"
#include "core/media/photo_texts.h"
#include "core/media/print_capture.h"
#include "platform/fs.h"

namespace brisken::cli {
namespace {

// Accepts text only when std::stoi consumes all of it and the number is at least min. "12px" is
// refused because 2 of its 4 characters are used. Leading spaces and a plus sign are taken, as
// std::stoi takes them. *value is written on success alone, so the caller's default survives a
// refusal.
bool ParseCount(const std::string& text, int min, int* value) {
  try {
    size_t used = 0;
    const int n = std::stoi(text, &used);
    if (used != text.size() || n < min) return false;
    *value = n;
    return true;
  } catch (...) {
    // std::stoi throws both for text without a number and for one that does not fit an int; either
    // counts as a refusal.
    return false;
  }
}

}  // namespace

// Exits with 2 for a bad --width and with 1 when an image cannot be read or written. The two
// operands are indexed without a size check, so the command's table row has to demand at least
// two.
int RunPhotoShrink(CommandContext& ctx) {
  int width = media::kPhotoWidth;
  if (auto w = TakeOption(ctx.args, "--width")) {
    if (!ParseCount(*w, 1, &width)) {
      *ctx.err << "brisken-cli: --width needs a whole number of pixels, not '" << *w << "'\n";
      return 2;
    }
  }
  // Read after TakeOption has erased --width and its value. Before that, "--width 800 a.jpg b.jpg"
  // would have the option's name at index 0.
  const std::string& src = ctx.args[0];
  const std::string& dst = ctx.args[1];
  std::string error;
  media::JpegSize before, after;
  // The steps run left to right and stop at the first failure, so error holds the text of the step
  // that failed. A source that cannot be measured is never handed to ShrinkImage.
  if (!media::ReadJpegSize(src, &before, &error) || !media::ShrinkImage(src, width, dst, &error) ||
      !media::ReadJpegSize(dst, &after, &error)) {
    *ctx.err << "brisken-cli: " << error << "\n";
    return 1;
  }
  // A limit equal to the upright width counts as a copy: 800 against 800 is copied, 801 against
  // 800 is reduced. The test uses Upright(), while the reported source size is the one in before
  // itself.
  const bool copied = before.Upright().width <= width;
  if (ctx.json) {
    ordered_json j;
    j["source"] = NameText(src);
    j["destination"] = NameText(dst);
    j["source_width"] = before.width;
    j["source_height"] = before.height;
    j["width"] = after.width;
    j["height"] = after.height;
    j["copied"] = copied;
    PrintJson(*ctx.out, j);
  } else {
    *ctx.out << dst << ": " << after.width << "x" << after.height
             << (copied ? " (copied unchanged)"
                        : " (reduced from " + std::to_string(before.width) + "x" +
                              std::to_string(before.height) + ")")
             << "\n";
  }
  return 0;
}

// Sets the pick mode and VIN in the shared state, then lets the same picker class build the list
// that both output forms print. A VIN that fails the check ends the command with 2 before any
// folder is read.
int RunPhotoList(CommandContext& ctx) {
  ProcessState& state = *ctx.state;
  state.settings.LoadSettings();
  state.handoff.photo_pick_mode = media::PickMode::kAll;
  if (auto vin = TakeOption(ctx.args, "--vin")) {
    std::string v;
    const media::VinCheck check = media::CheckVinMatch(*vin, &v);
    if (check != media::VinCheck::kOk) {
      *ctx.err << "brisken-cli: "
               << (check == media::VinCheck::kEmpty ? media::text::kVinEmpty
                                                    : media::text::kVinNotAlphanumeric)
               << "\n";
      return 2;
    }
    // The mode changes only after the VIN has passed, and uses v, the text CheckVinMatch handed
    // back, not the raw argument.
    state.handoff.photo_pick_mode = media::PickMode::kByVin;
    state.handoff.vin_match = v;
  }
  // Both helpers work from state, so the settings and the handoff fields must be filled in before
  // the picker is built.
  media::PhotoPicker picker(automation::PhotoPickerDepsOf(state),
                            automation::PhotoPickRequestOf(state));
  // A failed listing does not end the command here. JSON output still gets its object, with
  // "listed" false, and the exit code becomes 1.
  const bool listed = picker.LoadImageList();
  if (ctx.json) {
    ordered_json j;
    j["folder"] = NameText(picker.listing_folder());
    j["listed"] = listed;
    j["count"] = picker.entries().size();
    j["photos"] = ordered_json::array();
    // display_order holds positions counted from 1, hence the e - 1: position 1 is entries()[0].
    // The order of the output comes from this list, not from entries().
    for (int e : picker.display_order()) {
      const media::PhotoEntry& entry = picker.entries()[e - 1];
      ordered_json p;
      p["name"] = NameText(entry.file_name);
      p["path"] = NameText(picker.listing_folder() + entry.file_name);
      p["date_text"] = entry.date_text;
      p["sort_key"] = entry.sort_key;
      j["photos"].push_back(p);
    }
    PrintJson(*ctx.out, j);
  } else {
    if (!listed) {
      *ctx.err << "brisken-cli: no photo folder at '" << picker.listing_folder()
               << "' (set ImageDirectory with: brisken-cli settings set ImageDirectory PATH)\n";
    }
    for (int e : picker.display_order()) {
      const media::PhotoEntry& entry = picker.entries()[e - 1];
      *ctx.out << entry.file_name << "\t" << entry.date_text << "\n";
    }
    if (listed)
      *ctx.out << picker.entries().size() << " photos in " << picker.listing_folder() << "\n";
  }
  return listed ? 0 : 1;
}

// Arms print capture, then stands in for the window's timer by pulsing IO once a second. Documents
// are printed as they arrive in text mode, or gathered into one object at the end for --json.
int RunCaptureWatch(CommandContext& ctx) {
  int seconds = 60;
  if (auto s = TakeOption(ctx.args, "--seconds")) {
    // Zero is allowed: capture is armed, the loop does not run, and whatever the list already
    // holds is reported in JSON mode only.
    if (!ParseCount(*s, 0, &seconds)) {
      *ctx.err << "brisken-cli: --seconds needs a whole number, not '" << *s << "'\n";
      return 2;
    }
  }
  ProcessState& state = *ctx.state;
  automation::IO io(state);
  io.Init();
  if (io.CommandStatus() != "OK") {
    *ctx.err << "brisken-cli: no session folder: " << io.CommandStatus() << "\n";
    return 1;
  }
  if (!io.EnablePrintCapture()) {
    *ctx.err << "brisken-cli: print capture could not be armed\n";
    return 1;
  }
  const config::SettingsRecord& settings = state.settings.record();
  *ctx.err << "Print capture armed for " << seconds << " s. Printer output: "
           << (settings.pdf_driver == config::kPdfDriverNone
                   ? std::string("none")
                   : platform::JoinPath(state.session_folder,
                                        settings.pdf_driver == config::kPdfDriverWin2Pdf
                                            ? "File*.xdf"
                                            : "File*.pdf"))
           << "\n";
  if (settings.monitor_pdf_path == 1) {
    *ctx.err << "Monitored folders: '" << settings.pdf_source_path[1] << "' '"
             << settings.pdf_source_path[2] << "'\n";
  }
  // Kept across ticks so that a document is printed once. The list counts from 1, so the next
  // unprinted entry is reported + 1: with 2 reported and 4 listed, entries 3 and 4 follow. This
  // relies on new documents being added at the end.
  int reported = 0;
  for (int tick = 0; tick < seconds; ++tick) {
    // Sleeping before the pulse gives the last pulse a full second of waiting behind it. The time
    // spent in the pulses comes on top of the requested seconds.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    io.OnTimerPulse();
    for (; reported < state.lists.Count(ListKind::kPrintDocs); ++reported) {
      const auto& doc = state.lists.Entry(ListKind::kPrintDocs, reported + 1);
      // The flush lets a program reading through a pipe see each document at once. The counter
      // advances in JSON mode too, although nothing is printed here.
      if (!ctx.json) *ctx.out << doc.path << "\t" << doc.caption << "\n" << std::flush;
    }
  }
  if (ctx.json) {
    ordered_json j;
    j["session_folder"] = NameText(state.session_folder);
    j["print_docs"] = ordered_json::array();
    for (int n = 1; n <= state.lists.Count(ListKind::kPrintDocs); ++n) {
      const auto& doc = state.lists.Entry(ListKind::kPrintDocs, n);
      j["print_docs"].push_back({{"path", NameText(doc.path)}, {"caption", NameText(doc.caption)}});
    }
    PrintJson(*ctx.out, j);
  }
  return 0;
}

}  // namespace brisken::cli
