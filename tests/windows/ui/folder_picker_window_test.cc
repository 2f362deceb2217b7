// The folder picker on Windows paths: the drive box lists the machine's drives with the start
// folder's own drive chosen (whatever the letter case), the folder list climbs from that drive's
// root down to the folder, and choosing another drive lists that drive.
#include "platform/win32/windows_api.h"  // first: see there

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/windows/ui/ui_driver.h"
#include "tests/windows/ui/window_fit.h"
#include "windows/ui/control_ids.h"
#include "windows/ui/folder_picker_window.h"

namespace brisken::testing {
namespace {

// A folder straight under C:\ (the run's prefix is thrown away after it), so that no other entry
// of the drive box (the home folder) holds it.
class DriveFolder {
 public:
  DriveFolder() : name_("Picker" + std::to_string(::GetCurrentProcessId())) {
    for (const char* sub : {"shop\\alpha", "shop\\Beta"})
      std::filesystem::create_directories("C:\\" + name_ + "\\" + sub);
  }
  ~DriveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all("C:\\" + name_, ignored);
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

std::vector<std::string> Lines(HWND list, UINT count_message, UINT text_message) {
  std::vector<std::string> lines;
  const LRESULT count = ::SendMessageA(list, count_message, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char text[MAX_PATH * 2] = "";
    ::SendMessageA(list, text_message, WPARAM(i), LPARAM(text));
    lines.emplace_back(text);
  }
  return lines;
}

std::vector<std::string> Folders(HWND picker) {
  return Lines(::GetDlgItem(picker, IDC_Dir1), LB_GETCOUNT, LB_GETTEXT);
}

std::vector<std::string> SystemDrives() {
  std::vector<std::string> drives;
  char buffer[4 * 26 + 2] = "";
  ::GetLogicalDriveStringsA(sizeof buffer, buffer);
  for (const char* p = buffer; *p != '\0'; p += std::strlen(p) + 1) drives.emplace_back(p);
  return drives;
}

int Selected(HWND picker, int id, UINT message) {
  return int(::SendDlgItemMessageA(picker, id, message, 0, 0));
}

// What a user's choice in the drive box sends its dialog.
void ChooseDrive(HWND picker, int index) {
  HWND box = ::GetDlgItem(picker, IDC_Drive1);
  ::SendMessageA(box, CB_SETCURSEL, WPARAM(index), 0);
  ::SendMessageA(picker, WM_COMMAND, MAKEWPARAM(IDC_Drive1, CBN_SELCHANGE), LPARAM(box));
}

TEST(FolderPickerWindowTest, ListsTheDriveAndClimbsFromItsRootWhateverTheSeparatorOrCase) {
  DriveFolder folder;
  const std::string& n = folder.name();
  const std::vector<std::string> drives = SystemDrives();
  ASSERT_GE(drives.size(), 2u);  // Wine's C: and Z:
  const struct {
    std::string start, root;
  } cases[] = {
      {"c:\\" + n + "\\shop", "c:\\"},
      {"C:/" + n + "/shop/", "C:\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    std::vector<std::string> drive_box, folders;
    std::string drive, label;
    int current = -1;
    WhenShown("Select Path", [&](HWND picker) {
      drive_box = Lines(::GetDlgItem(picker, IDC_Drive1), CB_GETCOUNT, CB_GETLBTEXT);
      const int at = Selected(picker, IDC_Drive1, CB_GETCURSEL);
      if (at >= 0) drive = drive_box[size_t(at)];
      folders = Folders(picker);
      current = Selected(picker, IDC_Dir1, LB_GETCURSEL);
      label = ControlText(picker, IDC_lblSelPath);
      ExpectFitsScreen(picker);
      Click(picker, IDC_cmdCancel);
    });
    EXPECT_EQ(windows::ui::RunFolderPicker(nullptr, c.start), c.start);
    ASSERT_GE(drive_box.size(), drives.size());
    EXPECT_EQ(std::vector<std::string>(drive_box.begin(), drive_box.begin() + drives.size()),
              drives);
    EXPECT_EQ(drive, "C:\\");
    EXPECT_EQ(folders, (std::vector<std::string>{"[-] " + c.root, "   [-] " + n, "      [-] shop",
                                                 "         [+] alpha", "         [+] Beta"}));
    EXPECT_EQ(current, 2);
    EXPECT_EQ(label, c.root + n + "\\shop");
  }
}

TEST(FolderPickerWindowTest, ChoosingADriveListsItAndItsFoldersOpenFromThere) {
  DriveFolder folder;
  const std::vector<std::string> drives = SystemDrives();
  // Wine's Z: is the whole Linux file system: a drive that can always be read.
  const auto index_of = [&drives](const char* drive) {
    return int(std::find(drives.begin(), drives.end(), drive) - drives.begin());
  };
  const int c_drive = index_of("C:\\"), other = index_of("Z:\\");
  ASSERT_LT(other, int(drives.size()));
  std::vector<std::string> other_folders, c_folders, opened;
  std::string other_label;
  WhenShown("Select Path", [&](HWND picker) {
    ChooseDrive(picker, other);
    other_folders = Folders(picker);
    other_label = ControlText(picker, IDC_lblSelPath);
    ChooseDrive(picker, c_drive);
    c_folders = Folders(picker);
    // The line of the test's folder, chosen and opened as a double click does.
    HWND list = ::GetDlgItem(picker, IDC_Dir1);
    const LRESULT line = ::SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1),
                                        LPARAM(("   [+] " + folder.name()).c_str()));
    ::SendMessageA(list, LB_SETCURSEL, WPARAM(line), 0);
    ::SendMessageA(picker, WM_COMMAND, MAKEWPARAM(IDC_Dir1, LBN_SELCHANGE), LPARAM(list));
    PumpUntil([&] { return ControlText(picker, IDC_lblSelPath) == "C:\\" + folder.name(); });
    ::SendMessageA(picker, WM_COMMAND, MAKEWPARAM(IDC_Dir1, LBN_DBLCLK), LPARAM(list));
    opened = Folders(picker);
    ::SetFocus(list);
    PressKey(list, VK_RETURN);
  });
  EXPECT_EQ(windows::ui::RunFolderPicker(nullptr, "C:\\" + folder.name() + "\\shop"),
            "C:\\" + folder.name());
  ASSERT_FALSE(other_folders.empty());
  EXPECT_EQ(other_folders[0], "[-] " + drives[size_t(other)]);
  EXPECT_GT(other_folders.size(), 1u);  // the drive's folders
  EXPECT_EQ(other_label, drives[size_t(other)]);
  ASSERT_FALSE(c_folders.empty());
  EXPECT_EQ(c_folders[0], "[-] C:\\");
  EXPECT_EQ(opened,
            (std::vector<std::string>{"[-] C:\\", "   [-] " + folder.name(), "      [+] shop"}));
}

}  // namespace
}  // namespace brisken::testing
