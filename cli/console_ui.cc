/*
 * Turns the program's message boxes and file questions into lines on the error stream and answers
 * read from the input stream. ShowMessage prints the box, then takes the preset answer if there is
 * one, answers a plain OK box at once, and otherwise asks until a letter fits the buttons shown.
 * Without a terminal, or at the end of input, the box's negative answer is used, so a question
 * cannot block or loop forever. Window names are merely remembered in a set.
 */
#include "cli/console_ui.h"

#include <istream>
#include <ostream>
#include <string>

#include "platform/fs.h"

namespace brisken::cli {

using platform::MsgAnswer;
using platform::MsgButtons;

namespace {

MsgAnswer Affirmative(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::kYesNo:
    case MsgButtons::kYesNoCancel:
      return MsgAnswer::kYes;
    case MsgButtons::kRetryCancel:
    case MsgButtons::kAbortRetryIgnore:
      return MsgAnswer::kRetry;
    default:
      return MsgAnswer::kOk;
  }
}

// The answer must be a button the box has: Abort stands in where there is no No or Cancel, and a
// box with OK alone can give nothing but OK.
MsgAnswer Negative(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::kYesNo:
    case MsgButtons::kYesNoCancel:
      return MsgAnswer::kNo;
    case MsgButtons::kAbortRetryIgnore:
      return MsgAnswer::kAbort;
    case MsgButtons::kOk:
      return MsgAnswer::kOk;
    default:
      return MsgAnswer::kCancel;
  }
}

const char* Choices(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::kOk:
      return "[Enter]";
    case MsgButtons::kOkCancel:
      return "[o]k/[c]ancel";
    case MsgButtons::kYesNo:
      return "[y]es/[n]o";
    case MsgButtons::kYesNoCancel:
      return "[y]es/[n]o/[c]ancel";
    case MsgButtons::kRetryCancel:
      return "[r]etry/[c]ancel";
    case MsgButtons::kAbortRetryIgnore:
      return "[a]bort/[r]etry/[i]gnore";
  }
  return "";
}

}  // namespace

MsgAnswer ConsoleUi::ShowMessage(const platform::MessageBox& box) {
  err_ << "[" << box.title << "] " << box.text << "\n";
  if (preset_answer.has_value()) {
    MsgAnswer answer = *preset_answer ? Affirmative(box.buttons) : Negative(box.buttons);
    return answer;
  }
  if (box.buttons == MsgButtons::kOk) return MsgAnswer::kOk;
  if (!interactive) {
    err_ << "(no terminal to ask and neither --yes nor --no given: answered No)\n";
    return Negative(box.buttons);
  }
  for (;;) {
    err_ << Choices(box.buttons) << " " << std::flush;
    std::string line;
    // At the end of input nothing more can be read, so asking again would never finish.
    if (!std::getline(in_, line)) return Negative(box.buttons);
    // The first letter decides, in either case, so "Yes" and "y" are the same. An empty line
    // becomes '\0', which matches no choice and asks again.
    char c = line.empty() ? '\0' : static_cast<char>(std::tolower(line[0]));
    // A letter counts only if the box has that button; otherwise the break leaves the switch and
    // the loop repeats the prompt.
    switch (c) {
      case 'y':
        if (box.buttons == MsgButtons::kYesNo || box.buttons == MsgButtons::kYesNoCancel)
          return MsgAnswer::kYes;
        break;
      case 'n':
        if (box.buttons == MsgButtons::kYesNo || box.buttons == MsgButtons::kYesNoCancel)
          return MsgAnswer::kNo;
        break;
      case 'o':
        if (box.buttons == MsgButtons::kOkCancel) return MsgAnswer::kOk;
        break;
      case 'r':
        if (box.buttons == MsgButtons::kRetryCancel || box.buttons == MsgButtons::kAbortRetryIgnore)
          return MsgAnswer::kRetry;
        break;
      case 'a':
        if (box.buttons == MsgButtons::kAbortRetryIgnore) return MsgAnswer::kAbort;
        break;
      case 'i':
        if (box.buttons == MsgButtons::kAbortRetryIgnore) return MsgAnswer::kIgnore;
        break;
      // Boxes with OK alone were answered before the loop, so the three kinds with a Cancel button
      // remain.
      case 'c':
        if (box.buttons != MsgButtons::kYesNo && box.buttons != MsgButtons::kAbortRetryIgnore)
          return MsgAnswer::kCancel;
        break;
      default:
        break;
    }
  }
}

std::string ConsoleUi::AskOpenFile(const std::string& title, const std::string&) {
  for (;;) {
    err_ << "[" << title << "] path of the file (empty line cancels): " << std::flush;
    std::string line;
    if (!std::getline(in_, line) || line.empty()) return "";
    if (platform::FileSizeOf(line)) return line;
    err_ << "File not found: " << line << "\n";
  }
}

// A set holds a name once, so a window opened twice is gone after one close.
void ConsoleUi::OpenWindow(const std::string& name) { loaded_.insert(name); }

}  // namespace brisken::cli
