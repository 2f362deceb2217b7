// The framework under the windows: the open-file dialog's filter and the dialog itself, message
// boxes with their title, icon and buttons, and windows kept inside the work area.
#include "platform/win32/windows_api.h"  // first: see there

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "tests/windows/ui/ui_driver.h"
#include "tests/windows/ui/ui_sandbox.h"
#include "tests/windows/ui/window_fit.h"
#include "tests/windows/ui/window_picture.h"
#include "windows/ui/control_ids.h"
#include "windows/ui/message_pump.h"
#include "windows/ui/open_file_dialog.h"
#include "windows/ui/work_area.h"

namespace brisken::testing {
namespace {

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

TEST(OpenFileDialogTest, FilterBecomesNulSeparatedPairs) {
  const struct {
    std::string filter, expected;
  } cases[] = {
      {"Documents|*.pdf", std::string("Documents\0*.pdf\0\0", 17)},
      {"Pictures|*.jpg;*.jpeg|All files|*.*",
       std::string("Pictures\0*.jpg;*.jpeg\0All files\0*.*\0\0", 37)},
      {"Text", std::string("Text\0*.*\0\0", 10)},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(windows::ui::DialogFilter(c.filter), c.expected) << "filter: " << c.filter;
}

// The page's file is chosen in the dialog by name; Cancel gives "".
TEST(OpenFileDialogTest, ChosenFileComesBackAndCancelGivesNothing) {
  UiSandbox sandbox;
  const std::string file = sandbox.dir().WriteFile("claim.pdf", "%PDF-1.4\n");
  std::string windows_path = file;
  for (char& c : windows_path)
    if (c == '/') c = '\\';
  std::string filter_shown;
  WhenShown("Attach a document", [&](HWND dialog) {
    // cmb1: the list of file types, its first entry the page's first caption.
    HWND types = ::GetDlgItem(dialog, 0x470);
    std::string first(256, '\0');
    first.resize(size_t(::SendMessageA(types, CB_GETLBTEXT, 0, LPARAM(first.data()))));
    filter_shown = first;
    ExpectFitsScreen(dialog);
    SavePicture(dialog, "open-file");
    // The name box (cmb13), then Open.
    ::SendMessageA(dialog, CDM_SETCONTROLTEXT, 0x47c, LPARAM(windows_path.c_str()));
    ::PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  });
  const std::string chosen =
      sandbox.windows().AskOpenFile("Attach a document", "Documents|*.pdf|All files|*.*");
  EXPECT_EQ(filter_shown, "Documents");
  EXPECT_EQ(::lstrcmpiA(chosen.c_str(), windows_path.c_str()), 0) << chosen;

  WhenShown("Attach a document",
            [](HWND dialog) { ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
  EXPECT_EQ(sandbox.windows().AskOpenFile("Attach a document", "Documents|*.pdf"), "");
}

// Each box has the title, the buttons and the icon asked for, and gives back the button pressed.
TEST(MessageBoxTest, TitleButtonsIconAndAnswer) {
  UiSandbox sandbox;
  const struct {
    MsgButtons buttons;
    MsgIcon icon;
    int press;
    MsgAnswer answer;
    std::vector<int> present, absent;
  } cases[] = {
      {MsgButtons::kYesNo, MsgIcon::kQuestion, IDNO, MsgAnswer::kNo, {IDYES, IDNO}, {IDCANCEL}},
      {MsgButtons::kRetryCancel,
       MsgIcon::kCritical,
       IDRETRY,
       MsgAnswer::kRetry,
       {IDRETRY, IDCANCEL},
       {IDYES}},
      {MsgButtons::kOk, MsgIcon::kExclamation, IDOK, MsgAnswer::kOk, {IDOK}, {IDCANCEL, IDNO}},
      {MsgButtons::kYesNoCancel,
       MsgIcon::kInformation,
       IDCANCEL,
       MsgAnswer::kCancel,
       {IDYES, IDNO, IDCANCEL},
       {IDOK}},
  };
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.press);
    std::vector<int> seen, unseen;
    bool has_icon = false;
    std::string text;
    WhenShown("Invalid Path Detected", [&](HWND box) {
      for (int id : c.present)
        if (::GetDlgItem(box, id)) seen.push_back(id);
      for (int id : c.absent)
        if (!::GetDlgItem(box, id)) unseen.push_back(id);
      for (HWND child = ::GetWindow(box, GW_CHILD); child;
           child = ::GetWindow(child, GW_HWNDNEXT)) {
        if ((::GetWindowLongPtrA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) has_icon = true;
        if (TextOf(child).find("not valid") != std::string::npos) text = TextOf(child);
      }
      if (first) {
        ExpectFitsScreen(box);
        SavePicture(box, "message-box");
      }
      first = false;
      ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(c.press, BN_CLICKED), 0);
    });
    const MsgAnswer answer = sandbox.windows().ShowMessage(
        {"The following Import path you specified is not valid: C:\\Nowhere",
         "Invalid Path Detected", c.buttons, c.icon, false});
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(seen, c.present);
    EXPECT_EQ(unseen, c.absent);
    EXPECT_TRUE(has_icon);
    EXPECT_EQ(text, "The following Import path you specified is not valid: C:\\Nowhere");
  }
}

TEST(WorkAreaTest, AWindowLargerThanTheScreenIsShrunkAndMovedIntoIt) {
  HWND window = ::CreateWindowExA(0, "STATIC", "big", WS_POPUP | WS_VISIBLE, -300, -200, 20000,
                                  15000, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  const RECT work = windows::ui::WorkAreaOf(window);
  windows::ui::FitToWorkArea(window);
  RECT r;
  ::GetWindowRect(window, &r);
  EXPECT_GE(r.left, work.left);
  EXPECT_GE(r.top, work.top);
  EXPECT_LE(r.right, work.right);
  EXPECT_LE(r.bottom, work.bottom);
  EXPECT_EQ(r.right - r.left, work.right - work.left);
  ::DestroyWindow(window);
}

// A window whose OK runs an action that lets messages run in its middle, as a model's own pump
// does. It says when it is deleted, and whether that happened while the action still ran.
class PumpingWindow : public windows::ui::DialogWindow {
 public:
  PumpingWindow(std::function<void()> action, bool* deleted, bool* deleted_under_action)
      : action_(std::move(action)), deleted_(deleted), under_action_(deleted_under_action) {}
  ~PumpingWindow() override {
    *deleted_ = true;
    *under_action_ = running_action_;
  }

 private:
  void OnCommand(int id, int code) override {
    (void)code;
    if (id != IDOK) return;
    running_action_ = true;
    action_();
    running_action_ = false;
  }

  std::function<void()> action_;
  bool* deleted_;
  bool* under_action_;
  bool running_action_ = false;
};

// The page closes the window by name while one of its actions runs (also from inside a nested
// handler of the same window): window and object stay until the action has returned.
TEST(DialogWindowTest, CloseDuringAnActionWaitsForTheActionToReturn) {
  UiSandbox sandbox;
  auto& port = sandbox.windows();
  const std::string name = "frmPumping";
  HWND hwnd = nullptr;
  bool deleted = false, deleted_under_action = false, window_during_action = false;
  auto action = [&] {
    port.CloseWindow(name);
    ::PostMessageA(hwnd, WM_COMMAND, IDYES, 0);  // another handler of the window, nested
    windows::ui::PumpWaitingMessages();
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    windows::ui::PumpWaitingMessages();
    window_during_action = ::IsWindow(hwnd) && !deleted;
  };
  port.Register(name, [&]() -> windows::ui::DialogWindow* {
    auto* window = new PumpingWindow(action, &deleted, &deleted_under_action);
    return window->CreateModeless(IDD_frmIO, nullptr) ? window : nullptr;
  });
  port.OpenWindow(name);
  hwnd = port.Window(name);
  ASSERT_NE(hwnd, nullptr);
  ::PostMessageA(hwnd, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(PumpUntil([&] { return deleted; }));
  EXPECT_TRUE(window_during_action);
  EXPECT_FALSE(deleted_under_action);
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_FALSE(port.IsWindowLoaded(name));
}

}  // namespace
}  // namespace brisken::testing
