#include "tests/support/scripted_ui.h"

namespace brisken::testing {

platform::MsgAnswer ScriptedUi::ShowMessage(const platform::MessageBox& box) {
  boxes.push_back(box);
  if (answers_.empty()) return default_answer;
  platform::MsgAnswer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void ScriptedUi::OpenWindow(const std::string& name) {
  opened.push_back(name);
  loaded_.insert(name);
}

void ScriptedUi::BringToFront(const std::string& name) { brought_front.push_back(name); }

void ScriptedUi::CloseWindow(const std::string& name) {
  if (loaded_.erase(name) > 0) closed.push_back(name);
}

}  // namespace brisken::testing
