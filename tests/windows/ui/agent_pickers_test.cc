// The pickers as Brisken.exe has them: opened by a page's call through the agent's own UI port,
// and worked by keyboard through the program's message loop.
#include "platform/win32/windows_api.h"  // first: see there

#include <commctrl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/ems/ems_messages.h"
#include "core/window_names.h"
#include "tests/core/ems/support/ems_set_writer.h"
#include "tests/core/media/jpeg_maker.h"
#include "tests/windows/ui/ui_driver.h"
#include "tests/windows/ui/ui_sandbox.h"
#include "windows/ui/picker_ids.h"

namespace brisken::testing {
namespace {

// Alt with the "&" letter and Escape reach the modeless picker through the loop's dialog
// routing: Alt+A attaches (here: nothing checked, so the picker says so), Escape cancels.
TEST(AgentPickersTest, EstimatePickerOpensThroughIoAndAnswersTheKeyboard) {
  UiSandbox sandbox;
  EmsSetWriter(sandbox.dir().Sub("ems"), "E1")
      .Set(EmsTable::kAdmin1, "CLM_NO", "C-1")
      .Write(1700000000);
  sandbox.state().settings.SetValue("EMSExportPath1", sandbox.dir().Sub("ems"));
  sandbox.state().settings.SaveSettings();

  sandbox.io().SelectEstimate();
  HWND picker = sandbox.windows().Window(kEstimatePicker);
  ASSERT_NE(picker, nullptr);
  HWND list = ::GetDlgItem(picker, IDC_grdQuotes);
  ASSERT_TRUE(PumpUntil([list] { return ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 1; }));
  EXPECT_EQ(sandbox.io().GetFormStatus("ESTIMATEPICKER"), "LOADED");

  std::string box_text;
  WhenShown(ems::msg::kNoEstimateSelected, [&](HWND box) {
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
      if (TextOf(child).find("estimate") != std::string::npos) box_text = TextOf(child);
    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
  });
  ::SetFocus(list);
  PressAlt(list, 'a');
  ASSERT_TRUE(PumpUntil([&] { return !box_text.empty(); }));
  EXPECT_EQ(box_text, ems::msg::kMustSelect);
  EXPECT_TRUE(sandbox.windows().IsWindowLoaded(kEstimatePicker));

  ::SetFocus(list);
  PressKey(list, VK_ESCAPE);
  ASSERT_TRUE(PumpUntil([picker] { return !::IsWindow(picker); }));
  EXPECT_EQ(sandbox.io().GetFormStatus("ESTIMATEPICKER"), "UNLOADED");
  EXPECT_EQ(sandbox.state().lists.Count(ListKind::kEstimates), 0);
}

class PhotoPickerKeysTest : public ::testing::Test {
 protected:
  PhotoPickerKeysTest() {
    std::filesystem::create_directories(sandbox_.dir().Sub("photos"));
    for (int i = 0; i < 10; ++i)
      MakeJpeg(sandbox_.dir().Sub("photos/p" + std::to_string(i) + ".jpg"), {});
    sandbox_.state().settings.SetValue("ImageDirectory", sandbox_.dir().Sub("photos"));
    sandbox_.state().settings.SaveSettings();
  }
  // Opens the picker as the page's SelectPhotos does and waits for its first page.
  HWND Open() {
    sandbox_.io().SelectPhotos();
    HWND picker = sandbox_.windows().Window(kImagePicker);
    EXPECT_NE(picker, nullptr);
    if (picker == nullptr) return nullptr;
    EXPECT_TRUE(PumpUntil([&] { return Status(picker) == "Displaying: 1-8 of 10 images"; }));
    return picker;
  }
  static std::string Status(HWND picker) { return ControlText(picker, IDC_lblStatus); }
  static HWND Cell(HWND picker, int slot) { return ::GetDlgItem(picker, IDC_img0 + slot); }
  static bool Framed(HWND picker, int slot) { return Visible(picker, IDC_RedBorder0 + slot); }
  // A key on the control with the focus, and the loop run until the focus is on expected.
  static bool KeyMovesFocus(UINT vk, HWND expected) {
    PressKey(::GetFocus(), vk);
    return PumpUntil([expected] { return ::GetFocus() == expected; });
  }
  bool Closed(HWND picker) {
    return PumpUntil([picker] { return !::IsWindow(picker); });
  }

  UiSandbox sandbox_;
};

// The arrows move between cells and page a row past the grid's edge, Space selects and
// deselects, Tab goes round the controls with the grid as one stop, Alt+P opens the folder
// picker, and Enter attaches the selection.
TEST_F(PhotoPickerKeysTest, ArrowsSpaceTabAltAndEnter) {
  HWND picker = Open();
  ASSERT_NE(picker, nullptr);
  ::SetFocus(Cell(picker, 0));
  ASSERT_TRUE(KeyMovesFocus(VK_RIGHT, Cell(picker, 1)));
  ASSERT_TRUE(KeyMovesFocus(VK_DOWN, Cell(picker, 5)));
  for (bool framed : {true, false, true}) {
    PressKey(Cell(picker, 5), VK_SPACE);
    ASSERT_TRUE(PumpUntil([&] { return Framed(picker, 5) == framed; }));
  }
  // Down from the last row pages a row: the chosen photo moves up into cell 1.
  PressKey(Cell(picker, 5), VK_DOWN);
  ASSERT_TRUE(PumpUntil([&] { return Status(picker) == "Displaying: 5-10 of 10 images"; }));
  EXPECT_EQ(::GetFocus(), Cell(picker, 5));
  EXPECT_TRUE(Framed(picker, 1));
  EXPECT_FALSE(Framed(picker, 5));
  // Up from the first row pages back.
  ASSERT_TRUE(KeyMovesFocus(VK_UP, Cell(picker, 1)));
  PressKey(Cell(picker, 1), VK_UP);
  ASSERT_TRUE(PumpUntil([&] { return Status(picker) == "Displaying: 1-8 of 10 images"; }));
  EXPECT_EQ(::GetFocus(), Cell(picker, 1));
  EXPECT_TRUE(Framed(picker, 5));

  for (int id : {IDC_VScroll1, IDC_Option1_0, IDC_cmdChange, IDC_Command1, IDC_img0 + 1})
    ASSERT_TRUE(KeyMovesFocus(VK_TAB, ::GetDlgItem(picker, id))) << id;

  bool asked = false;
  WhenShown("Select Path", [&](HWND) {
    asked = true;
    PressKey(::GetFocus(), VK_ESCAPE);  // on its folder list
  });
  PressAlt(::GetFocus(), 'p');
  ASSERT_TRUE(PumpUntil([&] { return asked && !FindWindowTitled("Select Path"); }));
  EXPECT_EQ(Status(picker), "Displaying: 1-8 of 10 images");  // the same folder, still listed

  ::SetFocus(Cell(picker, 1));
  PressKey(Cell(picker, 1), VK_RETURN);
  ASSERT_TRUE(Closed(picker));
  EXPECT_EQ(sandbox_.state().lists.Count(ListKind::kPhotos), 1);
}

// Alt+A is "Attach Photos"; Escape closes without attaching.
TEST_F(PhotoPickerKeysTest, AltAAttachesAndEscapeCloses) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "Alt+A");
    HWND picker = Open();
    ASSERT_NE(picker, nullptr);
    ::SetFocus(Cell(picker, 0));
    PressKey(Cell(picker, 0), VK_SPACE);
    ASSERT_TRUE(PumpUntil([&] { return Framed(picker, 0); }));
    if (escape) {
      PressKey(Cell(picker, 0), VK_ESCAPE);
    } else {
      PressAlt(Cell(picker, 0), 'a');
    }
    ASSERT_TRUE(Closed(picker));
    EXPECT_EQ(sandbox_.io().GetFormStatus("IMAGEPICKER"), "UNLOADED");
  }
  EXPECT_EQ(sandbox_.state().lists.Count(ListKind::kPhotos), 1);
}

}  // namespace
}  // namespace brisken::testing
