// Setup opened as the page's PerformSetup opens it: filled from the settings file, edited through
// its controls, saved back; a missing folder stops Save on its box; the folder picker chooses a
// folder with the keyboard or leaves the box as it was; CleanUp takes Setup and its picker down.
#include "platform/win32/windows_api.h"  // first: see there

#include <gtest/gtest.h>

#include <filesystem>

#include "core/automation/io.h"
#include "core/config/settings.h"
#include "core/window_names.h"
#include "platform/ini_file.h"
#include "tests/windows/ui/ui_driver.h"
#include "tests/windows/ui/ui_sandbox.h"
#include "tests/windows/ui/window_fit.h"
#include "tests/windows/ui/window_picture.h"
#include "windows/ui/control_ids.h"

namespace brisken::testing {
namespace {

// Drives the real Setup dialog over a sandbox with its own settings file and folders. A test puts
// keys in that file before OpenLoaded, since the dialog fills itself from it on opening, then
// works the controls by id and message, and reads the file back with Raw to see what Save wrote.
// Boxes and pickers that Setup raises are answered by WhenShown handlers, registered before the
// click that brings them up. The handlers copy what they see into locals, and the checks follow
// once the pumping has ended.
class SetupWindowTest : public ::testing::Test {
 protected:
  // Folders a test types must exist here for Save to accept them; "nowhere" is left out on
  // purpose. "shop" has just one subfolder, which the picker test counts on when it presses Down
  // once.
  void SetUp() override {
    for (const char* sub : {"import/ccc", "import/mitchell", "estimates", "pdf", "shop/alpha"})
      std::filesystem::create_directories(sandbox_.dir().Sub(sub));
  }
  std::string Ini() const { return sandbox_.dir().Sub("ZamtLocal.ini"); }
  // The "<missing>" default keeps an absent key apart from one that is present with an empty
  // value.
  std::string Raw(const std::string& key) const {
    return platform::GetPrivateProfileString(config::kSection, key, "<missing>", 255, Ini());
  }
  void Put(const std::string& key, const std::string& value) {
    ASSERT_TRUE(platform::WritePrivateProfileString(config::kSection, key, value, Ini()));
  }
  std::string Folder(const char* name) const { return sandbox_.dir().Sub(name); }
  // Opens the dialog the way PerformSetup does and waits until it has filled itself.
  void OpenLoaded() {
    sandbox_.io().PerformSetup();
    dialog_ = sandbox_.windows().Window(kLocalSetup);
    ASSERT_NE(dialog_, nullptr);
    // The window exists before it is filled, so Save becoming enabled is taken as the sign that
    // loading is over.
    ASSERT_TRUE(PumpUntil([this] { return ::IsWindowEnabled(Control(IDC_cmdSave)) != FALSE; }));
  }
  HWND Control(int id) const { return ::GetDlgItem(dialog_, id); }
  // What a user's typing leaves in the box: the box tells its dialog of the change.
  void Retype(int id, const std::string& text) {
    ::SendMessageA(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // Reads the chosen entry, or "" when none is chosen. CB_GETLBTEXT returns the length without the
  // closing null, so the 256-character buffer is cut to the text itself.
  std::string ComboText(int id) const {
    HWND combo = Control(id);
    const LRESULT at = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (at == CB_ERR) return "";
    std::string text(256, '\0');
    text.resize(size_t(::SendMessageA(combo, CB_GETLBTEXT, WPARAM(at), LPARAM(text.data()))));
    return text;
  }
  // Pumps messages until the window handle is dead, so it waits for the closing rather than just
  // asking about it.
  bool Closed() {
    return PumpUntil([this] { return !::IsWindow(dialog_); });
  }

  UiSandbox sandbox_;
  HWND dialog_ = nullptr;
};

TEST_F(SetupWindowTest, LoadEditAndSaveRoundTripThroughTheIniFile) {
  Put("EMSEstPlatform1", "Xactimate");
  Put("EMSEstPlatform6", "Custom #1");
  Put("EMSImportPath1", Folder("import/ccc"));
  Put("ImageAcqMethod", "3");
  Put("PDFDriver", "1");
  Put("MIEDelivery", "C:\\mie\\in");
  OpenLoaded();
  EXPECT_EQ(TextOf(dialog_), "Setup");
  EXPECT_TRUE(::IsWindowEnabled(Control(IDC_cmdCancel)));
  EXPECT_EQ(ComboText(IDC_cboFormat_0), "*not defined");
  EXPECT_EQ(::SendMessageA(Control(IDC_cboFormat_0 + 3), CB_GETCOUNT, 0, 0), 4);
  EXPECT_EQ(::SendMessageA(Control(IDC_cboFormat_0 + 4), CB_GETCOUNT, 0, 0), 5);
  // The box at offset 4 shows key 6, not key 5, while offsets 0 and 1 go with keys 1 and 2.
  EXPECT_EQ(ComboText(IDC_cboFormat_0 + 4), "Custom #1");
  EXPECT_EQ(ControlText(dialog_, IDC_txtImportPath_0), Folder("import/ccc"));
  EXPECT_EQ(ComboText(IDC_cboPDF), "Win2PDF");
  EXPECT_FALSE(Visible(dialog_, IDC_txtMIEDelivery));
  EXPECT_FALSE(Visible(dialog_, IDC_lblWorkfiles));
  EXPECT_EQ(ControlText(dialog_, IDC_lblVersion), "4.0.6");

  ::SetFocus(Control(IDC_cboFormat_0 + 1));
  PressKey(Control(IDC_cboFormat_0 + 1), VK_UP);  // "*not defined" -> "EMS: Mitchell"
  // The padding must not reach the file: the saved EMSImportPath2 is expected without it.
  Retype(IDC_txtImportPath_0 + 1, "  " + Folder("import/mitchell") + "  ");
  Retype(IDC_txtExportPath_0, Folder("estimates"));
  Retype(IDC_txtPDFPath_0, Folder("pdf"));
  ::SetFocus(Control(IDC_chkMonitor));
  PressKey(Control(IDC_chkMonitor), VK_SPACE);
  // The tick is awaited before Alt+S, so that Save finds the box checked and writes MonitorPDFPath
  // as 1.
  ASSERT_TRUE(PumpUntil([this] { return ::IsDlgButtonChecked(dialog_, IDC_chkMonitor) != 0; }));
  ExpectFitsScreen(dialog_);
  SavePicture(dialog_, "setup");
  PressAlt(Control(IDC_chkMonitor), 's');  // &Save
  ASSERT_TRUE(Closed());
  EXPECT_FALSE(sandbox_.windows().IsWindowLoaded(kLocalSetup));

  // Saving does not keep every loaded value: "Xactimate" was shown as "*not defined" and is
  // written back so, and ImageAcqMethod goes from 3 to 0.
  EXPECT_EQ(Raw("EMSEstPlatform1"), config::kNotDefined);
  EXPECT_EQ(Raw("EMSEstPlatform2"), "EMS: Mitchell");
  EXPECT_EQ(Raw("EMSImportPath2"), Folder("import/mitchell"));
  EXPECT_EQ(Raw("EMSExportPath1"), Folder("estimates"));
  EXPECT_EQ(Raw("PDFSourcePath1"), Folder("pdf"));
  EXPECT_EQ(Raw("EMSEstPlatform6"), "Custom #1");
  EXPECT_EQ(Raw("ImageAcqMethod"), "0");
  EXPECT_EQ(Raw("PDFDriver"), "1");
  EXPECT_EQ(Raw("MonitorPDFPath"), "1");
  EXPECT_EQ(Raw("MIEDelivery"), "C:\\mie\\in");  // hidden row, saved as it was
}

TEST_F(SetupWindowTest, AMissingFolderAnsweredNoKeepsTheDialogOpenOnThatBox) {
  // Set before the dialog opens, because the MIE row's visibility is checked right after loading;
  // in the round-trip test, without this call, the row is hidden.
  sandbox_.io().SetEnableMIE(true);
  OpenLoaded();
  EXPECT_TRUE(Visible(dialog_, IDC_txtMIEDelivery));
  EXPECT_TRUE(Visible(dialog_, IDC_cmdMIERetrieval));
  EXPECT_FALSE(Visible(dialog_, IDC_txtWorkfiles));
  // Path boxes count from 0 and their keys from 1, so offset 2 is EMSExportPath3.
  Retype(IDC_txtExportPath_0 + 2, Folder("nowhere"));

  std::string text;
  WhenShown("Invalid Path Detected", [&](HWND box) {
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
      if (TextOf(child).find("path you specified") != std::string::npos) text = TextOf(child);
    Click(box, IDNO);
  });
  Click(dialog_, IDC_cmdSave);
  // The text is captured before No is clicked, so it alone doesn't show that the box was answered;
  // focus on the offending path does.
  ASSERT_TRUE(
      PumpUntil([&] { return !text.empty() && ::GetFocus() == Control(IDC_txtExportPath_0 + 2); }));
  EXPECT_NE(text.find("The following Export path you specified is not valid:"), std::string::npos)
      << text;
  EXPECT_TRUE(::IsWindowVisible(dialog_));
  EXPECT_EQ(Raw("EMSExportPath3"), "");

  // Escape is Cancel: the dialog closes and nothing is saved.
  PressKey(::GetFocus(), VK_ESCAPE);
  ASSERT_TRUE(Closed());
  EXPECT_EQ(Raw("EMSExportPath3"), "");
}

TEST_F(SetupWindowTest, TheFolderPickerChoosesOrLeavesTheBoxAsItWas) {
  OpenLoaded();
  Retype(IDC_txtImportPath_0, "  " + Folder("shop") + "  ");
  std::string opened_on, caption;
  bool owned_by_setup = false;
  // Escape leaves the picker without choosing, yet the box still loses the spaces typed around its
  // path.
  WhenShown("Select Path", [&](HWND picker) {
    caption = TextOf(picker);
    owned_by_setup = ::GetWindow(picker, GW_OWNER) == dialog_;
    opened_on = ControlText(picker, IDC_lblSelPath);
    ExpectFitsScreen(picker);
    SavePicture(picker, "folder-picker");
    PressKey(::GetDlgItem(picker, IDC_Dir1), VK_ESCAPE);
  });
  Click(dialog_, IDC_cmdFind_0);
  ASSERT_TRUE(PumpUntil([&] { return !opened_on.empty() && !FindWindowTitled("Select Path"); }));
  EXPECT_EQ(caption, "Select Path");
  EXPECT_TRUE(owned_by_setup);
  // Compared as paths, since Windows accepts both slashes as separators and the two strings may
  // differ in them.
  EXPECT_EQ(std::filesystem::path(opened_on), std::filesystem::path(Folder("shop")));
  EXPECT_EQ(ControlText(dialog_, IDC_txtImportPath_0), Folder("shop"));  // trimmed

  // The only subfolder is the line under the current folder: Down chooses it, Enter is OK.
  std::string chosen;
  WhenShown("Select Path", [&](HWND picker) {
    HWND list = ::GetDlgItem(picker, IDC_Dir1);
    ::SetFocus(list);
    PressKey(list, VK_DOWN);
    // The picker is already up; waiting for its title again puts the reading and Enter in a later
    // step than Down. The handles are captured by value because the outer handler has returned by
    // then.
    WhenShown("Select Path", [&, picker, list](HWND) {
      chosen = ControlText(picker, IDC_lblSelPath);
      PressKey(list, VK_RETURN);
    });
  });
  Click(dialog_, IDC_cmdFind_0);
  ASSERT_TRUE(PumpUntil([&] { return !chosen.empty() && !FindWindowTitled("Select Path"); }));
  EXPECT_EQ(std::filesystem::path(chosen), std::filesystem::path(Folder("shop/alpha")));
  EXPECT_EQ(ControlText(dialog_, IDC_txtImportPath_0), chosen);
}

// The page's CleanUp closes Setup while its picker is open: both go, and nothing is written.
TEST_F(SetupWindowTest, CleanUpWhileThePickerIsOpenClosesBoth) {
  OpenLoaded();
  bool cleaned = false;
  WhenShown("Select Path", [&](HWND) {
    // Called from the handler while the picker is still open over Setup, so both windows have to
    // come down from there.
    sandbox_.io().CleanUp();
    cleaned = true;
  });
  Click(dialog_, IDC_cmdFind_0 + 2);
  ASSERT_TRUE(PumpUntil([&] { return cleaned; }));
  ASSERT_TRUE(Closed());
  EXPECT_FALSE(sandbox_.windows().IsWindowLoaded(kLocalSetup));
  EXPECT_EQ(FindWindowTitled("Select Path"), nullptr);
  EXPECT_EQ(Raw("EMSImportPath3"), "");
}

}  // namespace
}  // namespace brisken::testing
