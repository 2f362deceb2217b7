// Runs the built brisken-cli with its photo commands, in a temporary home.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "tests/core/media/jpeg_maker.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"

namespace brisken::cli {
namespace {

using testing::JpegPlan;
using testing::MakeJpeg;
using testing::TempDir;

// GoogleTest builds a new fixture for each test, so each one starts with its own directory and no
// settings from another test. Within a test the Cli calls share it, which is how a settings set
// call takes effect in the photo list call after it.
class MediaCommandsTest : public ::testing::Test {
 protected:
  testing::ProgramResult Cli(const std::vector<std::string>& args) {
    return testing::RunCli(dir.path(), args);
  }
  TempDir dir;
};

// Covers three outcomes of shrink: a reduced photo, a copy and a refusal.
TEST_F(MediaCommandsTest, PhotoShrinkReportsWhatItDid) {
  JpegPlan plan;
  plan.width = 1280;
  plan.height = 853;
  MakeJpeg(dir.Sub("wide.jpg"), plan);
  testing::ProgramResult run =
      Cli({"--json", "photo", "shrink", dir.Sub("wide.jpg"), dir.Sub("out.jpg")});
  ASSERT_EQ(run.status, 0) << run.out;
  const auto j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["width"], 640);
  // 853 * 640 / 1280 is 426.5, and the expected height drops the half.
  EXPECT_EQ(j["height"], 426);
  EXPECT_EQ(j["copied"], false);

  // A width limit above the photo's own 1280 must not enlarge it.
  run = Cli({"photo", "shrink", dir.Sub("wide.jpg"), dir.Sub("out2.jpg"), "--width", "2000"});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("1280x853 (copied unchanged)"), std::string::npos) << run.out;

  dir.WriteFile("text.jpg", "not a photo");
  run = Cli({"photo", "shrink", dir.Sub("text.jpg"), dir.Sub("out3.jpg")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Not a JPEG file"), std::string::npos) << run.err;
  // The refusal must not leave an empty or partial output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("out3.jpg")));
}

TEST_F(MediaCommandsTest, PhotoListShowsThePickersListing) {
  // The search text differs from the folder name in case and has spaces around it, yet it must
  // find Lot VIN42. That folder is then the one listed, so a.jpg in its parent does not count.
  std::filesystem::create_directories(dir.Sub("photos/Lot VIN42"));
  JpegPlan plan;
  plan.noise = true;
  MakeJpeg(dir.Sub("photos/a.jpg"), plan);
  MakeJpeg(dir.Sub("photos/Lot VIN42/VIN42-Hood.JPG"), plan);
  ASSERT_EQ(Cli({"settings", "set", "ImageDirectory", dir.Sub("photos")}).status, 0);

  testing::ProgramResult run = Cli({"--json", "photo", "list", "--vin", " vin42 "});
  ASSERT_EQ(run.status, 0) << run.out;
  const auto j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["folder"], dir.Sub("photos/Lot VIN42/"));
  ASSERT_EQ(j["photos"].size(), 1u);
  EXPECT_EQ(j["photos"][0]["name"], "VIN42-Hood.JPG");

  // Status 2 marks a VIN argument that is turned down, as opposed to status 1 for the absent
  // folder below.
  EXPECT_EQ(Cli({"photo", "list", "--vin", "AB-1"}).status, 2);
  // The folder is never created. The setting is stored with --force, so the failure shows up at
  // the listing.
  ASSERT_EQ(Cli({"settings", "set", "ImageDirectory", dir.Sub("nowhere"), "--force"}).status, 0);
  run = Cli({"photo", "list"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("no photo folder"), std::string::npos) << run.err;
}

// A file name that is not UTF-8 (Latin-1 from an old disk) still lists in the JSON, decoded.
TEST_F(MediaCommandsTest, PhotoListDecodesNamesThatAreNotUtf8) {
  JpegPlan plan;
  plan.noise = true;
  std::filesystem::create_directories(dir.Sub("photos"));
  // A hex escape runs on for as long as hex digits follow. Here g and t end the two escapes; a
  // letter from a to f in their place would be swallowed.
  MakeJpeg(dir.Sub("photos/d\xE9g\xE2t.jpg"), plan);  // dégât in Latin-1
  ASSERT_EQ(Cli({"settings", "set", "ImageDirectory", dir.Sub("photos")}).status, 0);
  testing::ProgramResult run = Cli({"--json", "photo", "list"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto j = nlohmann::json::parse(run.out);
  ASSERT_EQ(j["photos"].size(), 1u);
  // Latin-1 byte E9 becomes C3 A9 in UTF-8, and E2 becomes C3 A2.
  EXPECT_EQ(j["photos"][0]["name"], "d\xC3\xA9g\xC3\xA2t.jpg");
}

// A photo folder that exists but cannot be listed is reported, not shown as an empty folder.
TEST_F(MediaCommandsTest, PhotoListReportsAFolderThatCannotBeListed) {
  // A plain file stands where the folder should be, so the path exists but has no entries to read.
  dir.WriteFile("not-a-folder", "x");
  ASSERT_EQ(Cli({"settings", "set", "ImageDirectory", dir.Sub("not-a-folder")}).status, 0);
  testing::ProgramResult run = Cli({"--json", "photo", "list"});
  EXPECT_EQ(run.status, 1);
  // The JSON is still printed when the command fails, so callers can read the reason from it as
  // well as from the status.
  EXPECT_EQ(nlohmann::json::parse(run.out)["listed"], false);
}

}  // namespace
}  // namespace brisken::cli
