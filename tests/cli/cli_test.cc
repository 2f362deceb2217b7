// Runs brisken-cli as a user would, in an empty home folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/ini_file.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"

namespace brisken {
namespace {

class CliTest : public ::testing::Test {
 protected:
  int Run(const std::vector<std::string>& args, std::string* out) {
    testing::ProgramResult r = testing::RunCli(dir.path(), args);
    EXPECT_FALSE(r.timed_out) << "brisken-cli did not finish: " << r.err;
    *out = r.out;
    return r.status;
  }

  testing::TempDir dir;
};

TEST_F(CliTest, InitClaimsSlotsInTurn) {
  std::string out;
  ASSERT_EQ(Run({"--json", "init"}, &out), 0);
  auto j = nlohmann::json::parse(out);
  EXPECT_EQ(j["command_status"], "OK");
  EXPECT_EQ(j["session_folder"], dir.path() + "/cache/RuvoClient/IEUser1");
  EXPECT_EQ(j["version"], "4.0.6");
  ASSERT_EQ(Run({"--json", "init"}, &out), 0);
  EXPECT_EQ(nlohmann::json::parse(out)["session_folder"], dir.path() + "/cache/RuvoClient/IEUser2");
}

TEST_F(CliTest, SettingsCreatesTheFileAndWritesKeys) {
  std::string out;
  ASSERT_EQ(Run({"--json", "settings"}, &out), 0);
  auto j = nlohmann::json::parse(out);
  EXPECT_EQ(j["file"], dir.path() + "/windows/ZamtLocal.ini");
  EXPECT_EQ(j["settings"]["EMSEstPlatform6"], "*not defined");
  EXPECT_EQ(j["settings"]["PDFDriver"], 0);
  EXPECT_EQ(j["settings"]["MIEDelivery"], dir.path() + "/Zamt/ImportMIE");
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/windows/ZamtLocal.ini"));

  ASSERT_EQ(Run({"--json", "settings", "set", "EMSExportPath2", " /estimates "}, &out), 0);
  EXPECT_EQ(nlohmann::json::parse(out)["settings"]["EMSExportPath2"], "/estimates");
  ASSERT_EQ(Run({"settings"}, &out), 0);
  EXPECT_NE(out.find("EMSExportPath2=/estimates\n"), std::string::npos);
}

TEST_F(CliTest, BadCommandLines) {
  std::string out;
  EXPECT_EQ(Run({"frobnicate"}, &out), 2);
  EXPECT_EQ(Run({"settings", "set", "OnlyKey"}, &out), 2);
  EXPECT_EQ(Run({}, &out), 2);
}

// Writers in several processes at once: each one's keys must survive the others' writes.
TEST_F(CliTest, ConcurrentSettingsWritersKeepEveryKey) {
  constexpr int kWriters = 4, kKeys = 25;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([this, w] {
      for (int k = 0; k < kKeys; ++k) {
        const std::string key = "Race" + std::to_string(w) + "_" + std::to_string(k);
        testing::ProgramResult r = testing::RunCli(dir.path(), {"settings", "set", key, "v"});
        EXPECT_EQ(r.status, 0) << key << ": " << r.err;
      }
    });
  }
  for (std::thread& t : writers) t.join();
  int kept = 0;
  for (int w = 0; w < kWriters; ++w) {
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = "Race" + std::to_string(w) + "_" + std::to_string(k);
      kept += platform::GetPrivateProfileString("LocalSettings", key, "", 255,
                                                dir.Sub("windows/ZamtLocal.ini")) == "v";
    }
  }
  EXPECT_EQ(kept, kWriters * kKeys);
}

// A settings file that cannot be read (here a FIFO, since tests run as root) is neither waited on
// nor replaced by a file holding the one key written.
TEST_F(CliTest, SettingsFileThatCannotBeReadIsLeftAlone) {
  std::filesystem::create_directories(dir.Sub("windows"));
  ASSERT_EQ(mkfifo(dir.Sub("windows/ZamtLocal.ini").c_str(), 0644), 0);
  std::string out;
  EXPECT_EQ(Run({"settings", "set", "ImageDirectory", "/photos"}, &out), 1);
  struct stat st {};
  ASSERT_EQ(lstat(dir.Sub("windows/ZamtLocal.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace brisken
