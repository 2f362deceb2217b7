// A UI port for tests: records every message box and window call, answers boxes from a queue.
#pragma once

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "platform/ui_port.h"

namespace brisken::testing {

class ScriptedUi : public platform::UiPort {
 public:
  // Answers the next boxes in order; when the queue is empty a box gets default_answer.
  void QueueAnswer(platform::MsgAnswer answer) { answers_.push_back(answer); }
  platform::MsgAnswer default_answer = platform::MsgAnswer::kOk;

  platform::MsgAnswer ShowMessage(const platform::MessageBox& box) override;
  void OpenWindow(const std::string& name) override;
  void BringToFront(const std::string& name) override;
  bool IsWindowLoaded(const std::string& name) override { return loaded_.count(name) > 0; }
  void CloseWindow(const std::string& name) override;
  void SetWaitCursor(bool on) override { wait_cursor = on; }
  // Answers open-file dialogs from a queue; "" (cancel) when it is empty.
  void QueueOpenFile(const std::string& path) { open_files_.push_back(path); }
  std::string AskOpenFile(const std::string& title, const std::string& filter) override;

  std::vector<platform::MessageBox> boxes;
  std::vector<std::string> opened;         // every OpenWindow, in order
  std::vector<std::string> brought_front;  // every BringToFront, in order
  std::vector<std::string> closed;
  bool wait_cursor = false;
  std::vector<std::string> open_file_titles;  // every AskOpenFile, in order

 private:
  std::deque<platform::MsgAnswer> answers_;
  std::deque<std::string> open_files_;
  std::set<std::string> loaded_;
};

}  // namespace brisken::testing
