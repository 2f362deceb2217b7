// Runs the built brisken-cli with its photo commands, in a temporary home.
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/core/media/jpeg_maker.h"
#include "tests/support/temp_dir.h"

namespace brisken::cli {
namespace {

using testing::JpegPlan;
using testing::MakeJpeg;
using testing::TempDir;

struct CliRun {
  int status = -1;
  std::string out;
};

class MediaCommandsTest : public ::testing::Test {
 protected:
  CliRun Cli(const std::string& args) {
    const std::string command = "BRISKEN_WINDIR='" + dir.Sub("windows") + "' HOME='" +
                                dir.Sub("home") + "' XDG_CACHE_HOME='" + dir.Sub("cache") +
                                "' " BRISKEN_CLI " " + args + " 2>&1";
    CliRun run;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
  TempDir dir;
};

TEST_F(MediaCommandsTest, PhotoShrinkReportsWhatItDid) {
  JpegPlan plan;
  plan.width = 1280;
  plan.height = 853;
  MakeJpeg(dir.Sub("wide.jpg"), plan);
  CliRun run = Cli("--json photo shrink " + dir.Sub("wide.jpg") + " " + dir.Sub("out.jpg"));
  ASSERT_EQ(run.status, 0) << run.out;
  const auto j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["width"], 640);
  EXPECT_EQ(j["height"], 426);
  EXPECT_EQ(j["copied"], false);

  run = Cli("photo shrink " + dir.Sub("wide.jpg") + " " + dir.Sub("out2.jpg") + " --width 2000");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("1280x853 (copied unchanged)"), std::string::npos) << run.out;

  dir.WriteFile("text.jpg", "not a photo");
  run = Cli("photo shrink " + dir.Sub("text.jpg") + " " + dir.Sub("out3.jpg"));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("Not a JPEG file"), std::string::npos) << run.out;
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("out3.jpg")));
}

TEST_F(MediaCommandsTest, PhotoListShowsThePickersListing) {
  std::filesystem::create_directories(dir.Sub("photos/Lot VIN42"));
  JpegPlan plan;
  plan.noise = true;
  MakeJpeg(dir.Sub("photos/a.jpg"), plan);
  MakeJpeg(dir.Sub("photos/Lot VIN42/VIN42-Hood.JPG"), plan);
  ASSERT_EQ(Cli("settings set ImageDirectory " + dir.Sub("photos")).status, 0);

  CliRun run = Cli("--json photo list --vin ' vin42 '");
  ASSERT_EQ(run.status, 0) << run.out;
  const auto j = nlohmann::json::parse(run.out);
  EXPECT_EQ(j["folder"], dir.Sub("photos/Lot VIN42/"));
  ASSERT_EQ(j["photos"].size(), 1u);
  EXPECT_EQ(j["photos"][0]["name"], "VIN42-Hood.JPG");

  EXPECT_EQ(Cli("photo list --vin AB-1").status, 2);
  ASSERT_EQ(Cli("settings set ImageDirectory " + dir.Sub("nowhere")).status, 0);
  run = Cli("photo list");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("no photo folder"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace brisken::cli
