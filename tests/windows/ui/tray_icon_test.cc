// The tray icon's menu as the agent's user reaches it: Setup opens the setup window, Estimates and
// Photos open the pickers over the configured folders, About tells the version, and Quit is
// refused while a transfer runs and quits once it is over.
#include "platform/win32/windows_api.h"  // first: see there

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdlib>
#include <filesystem>

#include "core/automation/window_requests.h"
#include "core/media/file_attach.h"
#include "core/window_names.h"
#include "tests/core/ems/support/ems_set_writer.h"
#include "tests/core/media/jpeg_maker.h"
#include "tests/windows/ui/ui_driver.h"
#include "tests/windows/ui/ui_sandbox.h"
#include "windows/ui/control_ids.h"
#include "windows/ui/picker_ids.h"
#include "windows/ui/tray_icon.h"

namespace brisken::testing {
namespace {

// Works the tray icon through the WM_COMMAND messages its menu items stand for, without opening
// the menu on screen. One test goes through Setup, About and Quit, with a real upload running for
// the refused Quit; the other opens both pickers over folders written into the sandbox settings
// first. Commands that open something are posted and then pumped for, while those whose effect is
// checked straight away are sent, so that they have been handled when the call returns.
std::string MenuText(HMENU menu, int position) {
  // Zeroed, so an item without text, such as a separator, reads as "". That is the empty fourth
  // entry in the expected list.
  char text[64] = {};
  ::GetMenuStringA(menu, UINT(position), text, sizeof text, MF_BYPOSITION);
  return text;
}

// Picks the message out of the box's children by a word it contains, passing over those with
// neither word. The last match wins, and "" means none matched, which the wait for the About text
// would never get past.
std::string BoxText(HWND box) {
  std::string text;
  for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    if (TextOf(child).find("Brisken") != std::string::npos ||
        TextOf(child).find("transfer") != std::string::npos)
      text = TextOf(child);
  return text;
}

TEST(TrayIconTest, MenuOpensSetupTellsTheVersionAndQuitsOnlyWhenNoTransferRuns) {
  UiSandbox sandbox;
  automation::IO& io = sandbox.io();
  int quits = 0;
  // The quit callback only counts, so Quit can be tried without ending the test process. The tray
  // is declared after the sandbox and so is destroyed before it.
  windows::ui::TrayIcon tray(io, sandbox.state(), [&quits] { ++quits; });
  std::vector<std::string> items;
  for (int k = 0; k < ::GetMenuItemCount(tray.menu()); ++k)
    items.push_back(MenuText(tray.menu(), k));
  EXPECT_EQ(items, (std::vector<std::string>{"&Setup...", "&Estimates...", "&Photos...", "",
                                             "&About", "&Quit"}));

  ::PostMessageA(tray.window(), WM_COMMAND, IDM_actSetup, 0);
  ASSERT_TRUE(PumpUntil([&] { return sandbox.windows().IsWindowLoaded(kLocalSetup); }));
  // Closed by the test itself, so that Setup is not left open during the About and upload steps.
  sandbox.windows().CloseWindow(kLocalSetup);

  std::string about, about_title;
  WhenShown("About Brisken", [&](HWND box) {
    about_title = TextOf(box);
    about = BoxText(box);
    Click(box, IDOK);
  });
  ::PostMessageA(tray.window(), WM_COMMAND, IDM_actAbout, 0);
  ASSERT_TRUE(PumpUntil([&] { return !about.empty(); }));
  EXPECT_EQ(about, "Brisken 4.0.6\nThe desktop agent of the claims web application.");

  // An upload of the seeded assignment; Quit while it runs is refused with a word why.
  const char* server = std::getenv("BRISKEN_DATAUP_SERVER");
  ASSERT_NE(server, nullptr);
  const std::string file = sandbox.dir().WriteFile("notes.txt", std::string(100000, 'n'));
  ASSERT_TRUE(media::AttachFileByName(automation::MediaDepsOf(sandbox.state()), file, 100000));
  std::string refusal;
  // In place before Quit is sent, so the refusal box finds its answer waiting.
  WhenShown("Brisken", [&](HWND box) {
    refusal = BoxText(box);
    Click(box, IDOK);
  });
  // No messages are pumped by the test between this start and the Quit below, so the transfer is
  // still under way when Quit arrives.
  ASSERT_TRUE(io.MoveFilesToServer(automation::Variant::Text("{A}"),
                                   automation::Variant::Text("{W}"), automation::Variant::Text("7"),
                                   automation::Variant::Text(server)));
  ::SendMessageA(tray.window(), WM_COMMAND, IDM_actQuit, 0);
  EXPECT_EQ(quits, 0);
  // The transfer window's going marks the end of the upload; the same Quit command is then
  // expected to raise the count from 0 to 1.
  ASSERT_TRUE(PumpUntil([&] { return !sandbox.windows().IsWindowLoaded(kTransferWindow); }));
  EXPECT_EQ(refusal, "A transfer is still running. Quit once its window has closed.");
  ::SendMessageA(tray.window(), WM_COMMAND, IDM_actQuit, 0);
  EXPECT_EQ(quits, 1);
}

// Each picker opens through the agent's own opener, over the folder the settings name; choosing it
// again while it is open brings the same window forward.
TEST(TrayIconTest, EstimatesAndPhotosOpenThePickersOverTheConfiguredFolders) {
  UiSandbox sandbox;
  // A single estimate, so the picker's list is full at exactly one row.
  EmsSetWriter(sandbox.dir().Sub("ems"), "E1")
      .Set(EmsTable::kAdmin1, "CLM_NO", "C-1")
      .Write(1700000000);
  std::filesystem::create_directories(sandbox.dir().Sub("photos"));
  for (const char* name : {"photos/a.jpg", "photos/b.jpg"}) MakeJpeg(sandbox.dir().Sub(name), {});
  sandbox.state().settings.SetValue("EMSExportPath1", sandbox.dir().Sub("ems"));
  sandbox.state().settings.SetValue("ImageDirectory", sandbox.dir().Sub("photos"));
  // Saved before any picker opens, so the settings file and the settings in memory name the same
  // folders.
  sandbox.state().settings.SaveSettings();
  windows::ui::TrayIcon tray(sandbox.io(), sandbox.state(), [] {});

  ::PostMessageA(tray.window(), WM_COMMAND, IDM_actEstimates, 0);
  ASSERT_TRUE(PumpUntil([&] { return sandbox.windows().IsWindowLoaded(kEstimatePicker); }));
  HWND estimates = sandbox.windows().Window(kEstimatePicker);
  HWND list = ::GetDlgItem(estimates, IDC_grdQuotes);
  // A loaded window may still be filling its list, so the row count is awaited separately.
  ASSERT_TRUE(PumpUntil([list] { return ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 1; }));
  EXPECT_EQ(TextOf(estimates), "EMS Estimates");

  ::PostMessageA(tray.window(), WM_COMMAND, IDM_actPhotos, 0);
  ASSERT_TRUE(PumpUntil([&] { return sandbox.windows().IsWindowLoaded(kImagePicker); }));
  HWND photos = sandbox.windows().Window(kImagePicker);
  ASSERT_TRUE(PumpUntil(
      [photos] { return ControlText(photos, IDC_lblStatus) == "Displaying: 1-2 of 2 images"; }));
  EXPECT_EQ(TextOf(photos), "Digital Photos");

  ::SendMessageA(tray.window(), WM_COMMAND, IDM_actEstimates, 0);
  ::SendMessageA(tray.window(), WM_COMMAND, IDM_actPhotos, 0);
  // Equal handles show that the second command reused the open window; a newly made one would have
  // a different handle.
  EXPECT_EQ(sandbox.windows().Window(kEstimatePicker), estimates);
  EXPECT_EQ(sandbox.windows().Window(kImagePicker), photos);
  sandbox.windows().CloseWindow(kEstimatePicker);
  sandbox.windows().CloseWindow(kImagePicker);
  // Waits on the handles themselves, so both windows are really destroyed before the tray and
  // sandbox go.
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(estimates) && !::IsWindow(photos); }));
}

}  // namespace
}  // namespace brisken::testing
