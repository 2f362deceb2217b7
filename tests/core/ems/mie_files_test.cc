/*
 * Checks how a claim number leads to a .mie file in a folder, and how new bytes are saved under a
 * name made from the clock. The lookup tests build up one folder step by step, so each expected
 * answer depends on the files written before it. The save tests read the files back to show that
 * an earlier one survives.
 */
#include "core/ems/mie_files.h"

#include <gtest/gtest.h>

#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

namespace brisken::ems {
namespace {

class MieFilesTest : public ::testing::Test {
 protected:
  MieFilesTest() : env_(dir_.path()) {}
  // Returns the name relative to the export folder, the + 1 dropping the slash, and checks that a
  // path is set exactly when a file is reported found.
  std::string Locate(const std::string& claim) {
    std::string path;
    bool found = LocateMIEFile(dir_.Sub("export"), claim, &path);
    EXPECT_EQ(found, !path.empty()) << claim;
    return path.empty() ? "" : path.substr(dir_.Sub("export").size() + 1);
  }

  testing::TempDir dir_;
  testing::FakeEnv env_;
};

TEST_F(MieFilesTest, LocatesByTheEndOfTheClaimThenByTheWholeClaim) {
  EXPECT_EQ(Locate("01-2345-678"), "");  // no folder yet
  dir_.WriteFile("export/01_2345_678-b.mie", "b");
  dir_.WriteFile("export/01_2345_678-a.MIE", "a");
  dir_.WriteFile("export/02_2345_678.mie", "other claim");
  EXPECT_EQ(Locate("01-2345-678"), "01_2345_678-a.MIE");  // first by name, case ignored
  // This name equals the claim's last eight characters with hyphens turned to underscores, and it
  // wins over the whole-claim matches. 02_2345_678.mie merely ends that way and is not taken.
  dir_.WriteFile("export/2345_678.MIE", "first choice");
  EXPECT_EQ(Locate("01-2345-678"), "2345_678.MIE");
  dir_.WriteFile("export/A-1.mie", "short claim");
  EXPECT_EQ(Locate("A-1"), "");  // the key "A_1" is not "A-1"
  dir_.WriteFile("export/A_1.mie", "short claim");
  EXPECT_EQ(Locate("A-1"), "A_1.mie");
  dir_.WriteFile("export/_7_1x.mie", "leading blank of the claim");
  EXPECT_EQ(Locate(" 7-1"), "_7_1x.mie");
  EXPECT_EQ(Locate("99"), "");
}

TEST_F(MieFilesTest, ClaimsNeverReachOutsideTheFolderOrActAsWildcards) {
  dir_.WriteFile("export/12345678.mie", "x");
  dir_.WriteFile("secret.mie", "outside");
  EXPECT_EQ(Locate("../secret"), "");
  EXPECT_EQ(Locate("*"), "");
  // Taken as a pattern, this would match 12345678.mie.
  EXPECT_EQ(Locate("1234567?"), "");
  EXPECT_EQ(Locate("12345678"), "12345678.mie");
}

TEST_F(MieFilesTest, SavesUnderAFreshNameAndWaitsForTheClock) {
  std::string folder = dir_.Sub("import");
  dir_.WriteFile("import/.keep", "");
  // The name counts hundredths of a second: 36000.25 becomes 3600025.
  env_.seconds_ = 36000.25f;
  std::string first, second, message;
  // The explicit length 8 keeps the bytes after the embedded NUL.
  ASSERT_TRUE(SaveMIEFile(&env_, folder, std::string("mie\0data", 8), &first, &message));
  EXPECT_EQ(first, folder + "/3600025.mie");
  EXPECT_EQ(testing::ReadFileBytes(first), std::string("mie\0data", 8));
  ASSERT_TRUE(SaveMIEFile(&env_, folder, "two", &second, &message));
  EXPECT_NE(second, first);
  EXPECT_EQ(testing::ReadFileBytes(first), std::string("mie\0data", 8));  // nothing replaced
  EXPECT_EQ(testing::ReadFileBytes(second), "two");
}

TEST_F(MieFilesTest, ReportsAFolderThatCannotTakeTheFile) {
  std::string path, message;
  EXPECT_FALSE(SaveMIEFile(&env_, dir_.Sub("missing"), "x", &path, &message));
  EXPECT_EQ(message, "Cannot save MIE (No such file or directory)");
  EXPECT_EQ(path, "");
}

}  // namespace
}  // namespace brisken::ems
