// The tray icon's menu as the agent's user reaches it: Setup opens the setup window, About tells
// the version, and Quit is refused while a transfer runs and quits once it is over.
#include "platform/win32/windows_api.h"  // first: see there

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/media/file_attach.h"
#include "core/window_names.h"
#include "tests/windows/ui/ui_driver.h"
#include "tests/windows/ui/ui_sandbox.h"
#include "windows/ui/control_ids.h"
#include "windows/ui/tray_icon.h"

namespace brisken::testing {
namespace {

std::string MenuText(HMENU menu, int position) {
  char text[64] = {};
  ::GetMenuStringA(menu, UINT(position), text, sizeof text, MF_BYPOSITION);
  return text;
}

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
  windows::ui::TrayIcon tray(io, sandbox.state(), [&quits] { ++quits; });
  std::vector<std::string> items;
  for (int k = 0; k < ::GetMenuItemCount(tray.menu()); ++k)
    items.push_back(MenuText(tray.menu(), k));
  EXPECT_EQ(items, (std::vector<std::string>{"&Setup...", "&Estimates...", "&Photos...", "",
                                             "&About", "&Quit"}));

  ::PostMessageA(tray.window(), WM_COMMAND, IDM_actSetup, 0);
  ASSERT_TRUE(PumpUntil([&] { return sandbox.windows().IsWindowLoaded(kLocalSetup); }));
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
  ASSERT_TRUE(media::AttachFileByName(sandbox.state(), file, 100000));
  std::string refusal;
  WhenShown("Brisken", [&](HWND box) {
    refusal = BoxText(box);
    Click(box, IDOK);
  });
  ASSERT_TRUE(io.MoveFilesToServer(automation::Variant::Text("{A}"),
                                   automation::Variant::Text("{W}"), automation::Variant::Text("7"),
                                   automation::Variant::Text(server)));
  ::SendMessageA(tray.window(), WM_COMMAND, IDM_actQuit, 0);
  EXPECT_EQ(quits, 0);
  ASSERT_TRUE(PumpUntil([&] { return !sandbox.windows().IsWindowLoaded(kTransferWindow); }));
  EXPECT_EQ(refusal, "A transfer is still running. Quit once its window has closed.");
  ::SendMessageA(tray.window(), WM_COMMAND, IDM_actQuit, 0);
  EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace brisken::testing
