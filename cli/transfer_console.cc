#include "cli/transfer_console.h"

#include <cstdio>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>

namespace brisken::cli {
namespace {

std::string Megabytes(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

ConsoleProgress::ConsoleProgress(const transfer::TransferEngine& engine, std::ostream& out,
                                 bool bar)
    : engine_(engine), out_(out), bar_(bar), start_(std::chrono::steady_clock::now()) {}

void ConsoleProgress::OnEngineChanged(transfer::EngineChange change) {
  switch (change) {
    case transfer::EngineChange::kMessage:
      if (bar_drawn_) out_ << "\n";
      bar_drawn_ = false;
      out_ << engine_.message() << "\n" << std::flush;
      break;
    case transfer::EngineChange::kProgress:
      if (bar_) DrawBar();
      break;
    case transfer::EngineChange::kClosed:
      if (bar_drawn_) out_ << "\n" << std::flush;
      bar_drawn_ = false;
      break;
    default:
      break;
  }
}

void ConsoleProgress::DrawBar() {
  constexpr int kWidth = 30;
  const int percent = engine_.percent();
  const int filled = percent * kWidth / 100;
  std::string line = "\r[" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(kWidth - filled), ' ') + "] ";
  char text[128];
  std::snprintf(text, sizeof text, "%3d%%", percent);
  line += text;
  const int64_t total = engine_.TotalBytes();
  if (total > 0) {
    const int64_t done = engine_.BytesDone();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    line += "  " + Megabytes(done) + " / " + Megabytes(total);
    if (rate > 0) {
      const long left = static_cast<long>(static_cast<double>(total - done) / rate);
      std::snprintf(text, sizeof text, "  %.1f MB/s  %ld:%02ld left", rate / 1e6, left / 60,
                    left % 60);
      line += text;
    }
  }
  out_ << line << "   " << std::flush;
  bar_drawn_ = true;
}

void ConsoleFormatChooser::ShowModal(ems::FormatChooser& chooser) {
  std::ostream& err = ui_.err();
  err << "[" << chooser.caption() << "]\n";
  const auto& boxes = chooser.boxes();
  for (size_t k = 0; k < boxes.size(); ++k) {
    err << "  " << k + 1 << ". " << boxes[k].caption << "  "
        << settings_.delivery_folder[static_cast<size_t>(boxes[k].location)] << "\n";
  }
  if (ui_.preset_answer.has_value()) {
    if (*ui_.preset_answer) {
      chooser.Ok();
    } else {
      chooser.Cancel();
    }
    return;
  }
  if (!ui_.interactive) {
    err << "(no terminal to ask and neither --yes nor --no given: answered No)\n";
    chooser.Cancel();
    return;
  }
  for (;;) {
    err << "Keep which? [Enter] all, numbers such as 1 3, or c to cancel: " << std::flush;
    std::string line;
    if (!std::getline(ui_.in(), line) || line == "c" || line == "C") {
      chooser.Cancel();
      return;
    }
    if (line.empty()) {
      chooser.Ok();
      return;
    }
    std::istringstream numbers(line);
    std::vector<bool> keep(boxes.size(), false);
    size_t n = 0;
    bool valid = true;
    while (numbers >> n) {
      if (n < 1 || n > boxes.size()) valid = false;
      if (valid) keep[n - 1] = true;
    }
    if (!valid || !numbers.eof()) {
      err << "Give numbers from 1 to " << boxes.size() << ".\n";
      continue;
    }
    for (size_t k = 0; k < boxes.size(); ++k) chooser.SetChecked(k, keep[k]);
    chooser.Ok();
    return;
  }
}

}  // namespace brisken::cli
