// The pickers as Brisken.exe has them: opened by a page's call through the agent's own UI port,
// and worked by keyboard through the program's message loop.
#include "platform/win32/windows_api.h"  // first: see there

#include <commctrl.h>
#include <gtest/gtest.h>

#include "core/ems/ems_messages.h"
#include "core/window_names.h"
#include "tests/core/ems/support/ems_set_writer.h"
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

}  // namespace
}  // namespace brisken::testing
