/*
 * Shows a transfer's progress and the format question on a terminal. The engine's named value
 * changes arrive in ValueChanged, which reads the current figures back through engine_, so Watch
 * has to run before the first change is delivered. bar_drawn_ records that the cursor still sits
 * on an unfinished progress line, which EndLine closes before other text is printed. The chooser
 * half turns a preset or typed answer into the checks and the Ok or Cancel of the chooser.
 */
#include "cli/transfer_console.h"

#include <istream>
#include <ostream>
#include <sstream>
#include <string>

namespace brisken::cli {

void ConsoleProgress::Watch(const transfer::TransferEngine& engine) {
  engine_ = &engine;
  start_ = std::chrono::steady_clock::now();
}

void ConsoleProgress::EndLine() {
  if (bar_drawn_) out_ << "\n" << std::flush;
  bar_drawn_ = false;
}

void ConsoleProgress::ValueChanged(std::string_view name) {
  using transfer::TransferEngine;
  if (name == TransferEngine::kMessageValue) {
    EndLine();
    out_ << engine_->message() << "\n" << std::flush;
  } else if (name == TransferEngine::kPercentValue) {
    if (bar_) DrawBar();
  } else if (name == TransferEngine::kClosedValue) {
    EndLine();
  }
}

void ConsoleProgress::DrawBar() {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // The carriage return draws over the previous line, and the trailing spaces wipe what a slightly
  // longer text left behind.
  out_ << "\r"
       << line_.Text(engine_->percent(), engine_->BytesDone(), engine_->TotalBytes(), seconds)
       << "   " << std::flush;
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
    // End of input counts as a cancel, since asking again could get no answer.
    if (!std::getline(ui_.in(), line) || line == "c" || line == "C") {
      chooser.Cancel();
      return;
    }
    if (line.empty()) {
      chooser.Ok();
      return;
    }
    std::istringstream numbers(line);
    // The choice is gathered here first, so a rejected line leaves the chooser's checks as they
    // were; "1 3" with three boxes gives true, false, true.
    std::vector<bool> keep(boxes.size(), false);
    size_t n = 0;
    bool valid = true;
    while (numbers >> n) {
      if (n < 1 || n > boxes.size()) valid = false;
      if (valid) keep[n - 1] = true;
    }
    // Reading "1 x" stops at the x before the end of the text, so eof is unset and the question is
    // asked again.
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
