// The transfer window and the format chooser on a terminal: a progress line with percent, bytes,
// rate and time left, the window's messages as lines, and the chooser as a numbered question.
#pragma once

#include <chrono>
#include <iosfwd>

#include "cli/console_ui.h"
#include "cli/progress_line.h"
#include "core/ems/format_chooser.h"
#include "core/transfer/transfer_engine.h"

namespace brisken::cli {

class ConsoleProgress : public ModelObserver {
 public:
  // bar: redraw one progress line in place (for a terminal); else only messages are printed.
  ConsoleProgress(std::ostream& out, bool bar) : out_(out), bar_(bar) {}
  // The engine whose progress is drawn; set before it is observed.
  void Watch(const transfer::TransferEngine& engine);
  void ValueChanged(std::string_view name) override;
  // Ends a progress line left open, so that what is printed next starts a line of its own.
  void EndLine();

 private:
  void DrawBar();

  const transfer::TransferEngine* engine_ = nullptr;
  std::ostream& out_;
  bool bar_;
  bool bar_drawn_ = false;
  ProgressLine line_;
  std::chrono::steady_clock::time_point start_;
};

class ConsoleFormatChooser : public ems::FormatChooserHost {
 public:
  ConsoleFormatChooser(ConsoleUi& ui, const config::SettingsRecord& settings)
      : ui_(ui), settings_(settings) {}
  void ShowModal(ems::FormatChooser& chooser) override;

 private:
  ConsoleUi& ui_;
  const config::SettingsRecord& settings_;
};

}  // namespace brisken::cli
