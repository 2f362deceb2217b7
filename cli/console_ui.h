// The UI port of the command line: message boxes are printed to stderr and answered at the
// terminal, or by --yes / --no without asking. Windows cannot be shown here; opening one is
// reported and it counts as loaded until closed.
#pragma once

#include <iosfwd>
#include <optional>
#include <set>
#include <string>

#include "platform/ui_port.h"

namespace brisken::cli {

class ConsoleUi : public platform::UiPort {
 public:
  ConsoleUi(std::istream& in, std::ostream& err) : in_(in), err_(err) {}

  // nullopt: ask at the terminal; true: answer every box Yes/OK/Retry; false: No/Cancel.
  std::optional<bool> preset_answer;
  // False when there is no terminal to ask: a question is then answered No (and said so).
  bool interactive = true;

  std::istream& in() { return in_; }
  std::ostream& err() { return err_; }

  platform::MsgAnswer ShowMessage(const platform::MessageBox& box) override;
  void OpenWindow(const std::string& name) override;
  void BringToFront(const std::string&) override {}
  bool IsWindowLoaded(const std::string& name) override { return loaded_.count(name) > 0; }
  void CloseWindow(const std::string& name) override { loaded_.erase(name); }
  void SetWaitCursor(bool) override {}
  // Asks for a path on the terminal until an existing file is named; end of input cancels.
  std::string AskOpenFile(const std::string& title, const std::string& filter) override;

 private:
  std::istream& in_;
  std::ostream& err_;
  std::set<std::string> loaded_;
};

}  // namespace brisken::cli
