// The folder picker's model over real folders: where it opens, how the list climbs and chooses,
// and what OK and Cancel leave.
#include "core/config/folder_picker.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace brisken::config {
namespace {

class FolderPickerTest : public ::testing::Test {
 protected:
  FolderPickerTest() {
    for (const char* sub :
         {"shop/Beta", "shop/alpha", "shop/.hidden", "shop/Gamma/deep", "program"})
      std::filesystem::create_directories(dir.Sub(sub));
    dir.WriteFile("shop/file.txt", "x");
  }
  FolderPicker Open(const std::string& start) {
    return FolderPicker(&ui, start, dir.Sub("program"), {"/", dir.path()});
  }
  // The list as names with their positions: "-2 tmp", "0 alpha".
  static std::vector<std::string> Tail(const FolderPicker& picker, size_t count) {
    std::vector<std::string> lines;
    const auto& entries = picker.entries();
    for (size_t i = entries.size() - std::min(count, entries.size()); i < entries.size(); ++i)
      lines.push_back(std::to_string(entries[i].position) + " " + entries[i].name);
    return lines;
  }

  testing::TempDir dir;
  testing::ScriptedUi ui;
};

TEST_F(FolderPickerTest, OpensOnTheStartFolderOrElseOnTheProgramFolder) {
  struct Case {
    std::string start;
    std::string opens;
  } cases[] = {
      {dir.Sub("shop"), dir.Sub("shop")},
      {"  " + dir.Sub("shop") + "/ ", dir.Sub("shop")},
      {dir.Sub("shop/../shop/Beta"), dir.Sub("shop/Beta")},
      {dir.Sub("missing"), dir.Sub("program")},
      {dir.Sub("shop/file.txt"), dir.Sub("program")},
      {"", dir.Sub("program")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    FolderPicker picker = Open(c.start);
    EXPECT_EQ(picker.current(), c.opens);
    EXPECT_EQ(picker.path_label(), c.opens);
    EXPECT_EQ(picker.drive(), 1);
    picker.Cancel();
    EXPECT_EQ(picker.result(), c.start);  // as given, even when it was not shown
  }
}

TEST_F(FolderPickerTest, ListShowsAncestorsAboveAndSubfoldersBelow) {
  FolderPicker picker = Open(dir.Sub("shop"));
  const auto& entries = picker.entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front().name, "/");
  EXPECT_EQ(entries.front().depth, 0);
  // The ancestor k levels up sits at -1-k; the hidden folder and the file are not listed.
  EXPECT_EQ(Tail(picker, 5),
            (std::vector<std::string>{"-2 " + std::filesystem::path(dir.path()).filename().string(),
                                      "-1 shop", "0 alpha", "1 Beta", "2 Gamma"}));
  EXPECT_EQ(-1 - entries.front().position, static_cast<int>(entries.size()) - 4);
}

TEST_F(FolderPickerTest, ClickChoosesPlusOpensMinusAndAncestorsClimb) {
  FolderPicker picker = Open(dir.Sub("shop"));
  picker.Click(2);  // a click chooses Gamma without opening it
  EXPECT_EQ(picker.current(), dir.Sub("shop"));
  EXPECT_EQ(picker.path_label(), dir.Sub("shop/Gamma"));
  picker.Up();  // "-" with a subfolder chosen does nothing
  EXPECT_EQ(picker.current(), dir.Sub("shop"));
  picker.OpenSelected();
  EXPECT_EQ(picker.current(), dir.Sub("shop/Gamma"));
  EXPECT_EQ(picker.path_label(), dir.Sub("shop/Gamma"));
  EXPECT_EQ(Tail(picker, 1), (std::vector<std::string>{"0 deep"}));
  picker.Click(0);
  picker.OpenSelected();
  picker.Click(-3);  // two levels up
  EXPECT_EQ(picker.current(), dir.Sub("shop"));
  EXPECT_FALSE(picker.selected());
  picker.Up();
  EXPECT_EQ(picker.current(), dir.path());
  picker.Click(-1);  // the current folder itself: nothing chosen below it
  EXPECT_EQ(picker.path_label(), dir.path());
  picker.Click(0);
  picker.Ok();
  EXPECT_TRUE(picker.closed());
  EXPECT_EQ(picker.result(), dir.Sub("program"));
}

TEST_F(FolderPickerTest, TheRootStaysWhenClimbingAbove) {
  FolderPicker picker = Open("/");
  EXPECT_EQ(picker.entries().front().position, -1);
  picker.Up();
  EXPECT_EQ(picker.current(), "/");
  EXPECT_EQ(picker.drive(), 0);
}

TEST_F(FolderPickerTest, ADriveThatCannotBeReadIsReportedAndChangesNothing) {
  FolderPicker picker(&ui, dir.Sub("shop"), dir.Sub("program"), {dir.path(), dir.Sub("gone")});
  EXPECT_FALSE(picker.ChangeDrive(1));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].title, "Error changing drives");
  EXPECT_EQ(ui.boxes[0].icon, platform::MsgIcon::kInformation);
  EXPECT_FALSE(ui.boxes[0].text.empty());
  EXPECT_EQ(picker.current(), dir.Sub("shop"));
  EXPECT_TRUE(picker.ChangeDrive(0));
  EXPECT_EQ(picker.current(), dir.path());
}

}  // namespace
}  // namespace brisken::config
