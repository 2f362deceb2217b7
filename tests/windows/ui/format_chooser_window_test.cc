// The format chooser: narrowing a delivery to fewer locations over the transfer window, and every
// way of leaving it without an answer.
#include "platform/win32/windows_api.h"  // first: see there

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/automation/io.h"
#include "core/window_names.h"
#include "tests/windows/ui/ui_driver.h"
#include "tests/windows/ui/ui_sandbox.h"
#include "tests/windows/ui/window_fit.h"
#include "tests/windows/ui/window_picture.h"
#include "windows/ui/control_ids.h"
#include "windows/ui/format_chooser_window.h"

namespace brisken::testing {
namespace {

using automation::Variant;

// Runs the chooser twice over: once inside a whole delivery, judged by the files that reach the
// two folders, and once with a FormatChooser given straight to the window's host, judged by the
// model afterwards. Each handler is given to WhenShown before the call that brings up the dialog,
// acts while it is open and leaves what it saw in locals of the test for the checks that follow.
constexpr char kCaption[] = "Select Assignment Format(s)";

// An unset variable gives "", because a std::string must not be built from a null pointer.
std::string Server() {
  const char* name = std::getenv("BRISKEN_DATAUP_SERVER");
  return name ? name : "";
}

// True also when the listing can't be started, as for a folder that doesn't exist.
bool FolderEmpty(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE h = ::FindFirstFileA((folder + "\\*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return true;
  bool empty = true;
  do {
    const std::string name = found.cFileName;
    // Windows lists these two even in an empty folder.
    if (name != "." && name != "..") empty = false;
  } while (::FindNextFileA(h, &found));
  ::FindClose(h);
  return empty;
}

// The assignment "{B}" (seeded by ui_test.sh: a CCC envelope and a MIE file, basename 77) goes to
// a CCC and a custom location; the user unchecks CCC with the keyboard and presses Enter.
TEST(FormatChooserWindowTest, UncheckingALocationLeavesItOutOfTheDelivery) {
  UiSandbox sandbox;
  const std::string ccc = sandbox.dir().Sub("ccc"), custom = sandbox.dir().Sub("custom");
  ::CreateDirectoryA(ccc.c_str(), nullptr);
  ::CreateDirectoryA(custom.c_str(), nullptr);
  config::Settings& settings = sandbox.state().settings;
  // The number ending the keys ties a path to its platform; box 0 is expected to show location 1
  // and box 1 location 2.
  settings.WriteSetting("EMSImportPath1", ccc);
  settings.WriteSetting("EMSEstPlatform1", "EMS: CCC");
  settings.WriteSetting("EMSImportPath2", custom);
  settings.WriteSetting("EMSEstPlatform2", "Custom #1");
  settings.LoadSettings();

  std::vector<std::string> captions;
  bool owned_by_transfer_window = false, second_box_shown = true, third_box_hidden = false;
  bool unchecked_by_space = false;
  WhenShown(kCaption, [&](HWND dialog) {
    owned_by_transfer_window =
        ::GetWindow(dialog, GW_OWNER) == sandbox.windows().Window(kTransferWindow);
    for (int k = 0; k < 2; ++k) {
      captions.push_back(ControlText(dialog, IDC_chkFormat_0 + k));
      EXPECT_EQ(::IsDlgButtonChecked(dialog, IDC_chkFormat_0 + k), BST_CHECKED);
    }
    second_box_shown = Visible(dialog, IDC_chkFormat_0 + 1);
    third_box_hidden = !Visible(dialog, IDC_chkFormat_0 + 2);
    HWND first = ::GetDlgItem(dialog, IDC_chkFormat_0);
    ::SetFocus(first);
    PressKey(first, VK_SPACE);
    // The effect of the space key is read in a second handler, run for the dialog already open. It
    // copies first, a local of the outer handler that may be gone by then.
    WhenShown(kCaption, [&, first](HWND dialog) {
      unchecked_by_space = ::IsDlgButtonChecked(dialog, IDC_chkFormat_0) == BST_UNCHECKED;
      ExpectFitsScreen(dialog);
      SavePicture(dialog, "formats");
      PressKey(first, VK_RETURN);  // OK is the default button
    });
  });
  ASSERT_TRUE(sandbox.io().DeliverAssignment(Variant::Text("{B}"), Variant::Text(Server())));
  ASSERT_TRUE(sandbox.windows().IsWindowLoaded(kTransferWindow));
  // The delivery call returns with the transfer window still loaded, so the results are read only
  // after messages have run and it has closed.
  ASSERT_TRUE(PumpUntil([&] { return !sandbox.windows().IsWindowLoaded(kTransferWindow); }));

  EXPECT_EQ(captions, (std::vector<std::string>{"EMS: CCC", "Custom #1"}));
  EXPECT_TRUE(owned_by_transfer_window);
  EXPECT_TRUE(second_box_shown);
  EXPECT_TRUE(third_box_hidden);
  EXPECT_TRUE(unchecked_by_space);
  EXPECT_EQ(sandbox.io().LastIOStatusID(), "COMPLETE");
  EXPECT_EQ(ReadFileBytes(custom + "/77.mie"), "mie bytes");
  EXPECT_TRUE(FolderEmpty(ccc));
}

TEST(FormatChooserWindowTest, LeavingWithoutAnAnswerEmptiesTheSelection) {
  const std::vector<std::string> ways = {"cancel", "escape",  "close box",
                                         "alt+c",  "ok none", "by name"};
  for (const std::string& how : ways) {
    SCOPED_TRACE(how);
    config::SettingsRecord settings;
    settings.delivery_format[1] = "EMS: Mitchell";
    settings.delivery_format[3] = "EMS: CCC";
    // Counting letters from 1, the Ys stand at 1 and 3, where the two formats were set. They fill
    // boxes 0 and 1, without a gap.
    ems::FormatChooser chooser(settings, "YNYNN");
    windows::ui::WinUiPort windows;
    windows::ui::WinFormatChooserHost host(windows);
    bool loaded_while_shown = false;
    WhenShown(kCaption, [&](HWND dialog) {
      loaded_while_shown = windows.IsWindowLoaded(kFormatChooser);
      HWND first = ::GetDlgItem(dialog, IDC_chkFormat_0);
      if (how == "cancel") {
        Click(dialog, IDC_cmdCancel);
      } else if (how == "escape") {
        PressKey(first, VK_ESCAPE);
      } else if (how == "close box") {
        ::PostMessageA(dialog, WM_CLOSE, 0, 0);
      } else if (how == "alt+c") {
        PressAlt(first, 'c');
      } else if (how == "by name") {
        windows.CloseWindow(kFormatChooser);
      } else {
        // "ok none": a click on each checked box leaves OK with nothing chosen, which must end
        // like a cancel.
        Click(dialog, IDC_chkFormat_0);
        Click(dialog, IDC_chkFormat_0 + 1);
        Click(dialog, IDC_cmdOK);
      }
    });
    host.ShowModal(chooser);
    EXPECT_TRUE(loaded_while_shown);
    EXPECT_FALSE(windows.IsWindowLoaded(kFormatChooser));
    EXPECT_TRUE(chooser.closed());
    EXPECT_EQ(chooser.selection(), "");
  }
}

}  // namespace
}  // namespace brisken::testing
