/*
 * Plays the user's part from queues filled beforehand and logs each call, while a set of loaded
 * names lets opening and closing windows affect each other.
 */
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
  // Only a loaded window is logged as closed. The set holds a name once, so after two opens a
  // single close unloads it.
  if (loaded_.erase(name) > 0) closed.push_back(name);
}

std::string ScriptedUi::AskOpenFile(const std::string& title, const std::string&) {
  open_file_titles.push_back(title);
  if (open_files_.empty()) return "";
  std::string path = open_files_.front();
  open_files_.pop_front();
  return path;
}

}  // namespace brisken::testing
