// Runs brisken-cli as a user would, in an empty home folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"

namespace brisken {
namespace {

class CliTest : public ::testing::Test {
 protected:
  // Runs the command line with HOME, XDG_* and BRISKEN_WINDIR inside the test folder.
  int Run(const std::string& args, std::string* out) {
    const std::string home = dir.path();
    const std::string cmd = "env -i PATH=/usr/bin:/bin HOME=" + home + " XDG_CONFIG_HOME=" + home +
                            "/config XDG_CACHE_HOME=" + home + "/cache BRISKEN_WINDIR=" + home +
                            "/windows " + BRISKEN_CLI + " " + args + " </dev/null 2>/dev/null";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    out->clear();
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out->append(buf, n);
    int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  testing::TempDir dir;
};

TEST_F(CliTest, InitClaimsSlotsInTurn) {
  std::string out;
  ASSERT_EQ(Run("--json init", &out), 0);
  auto j = nlohmann::json::parse(out);
  EXPECT_EQ(j["command_status"], "OK");
  EXPECT_EQ(j["session_folder"], dir.path() + "/cache/RuvoClient/IEUser1");
  EXPECT_EQ(j["version"], "4.0.6");
  ASSERT_EQ(Run("--json init", &out), 0);
  EXPECT_EQ(nlohmann::json::parse(out)["session_folder"], dir.path() + "/cache/RuvoClient/IEUser2");
}

TEST_F(CliTest, SettingsCreatesTheFileAndWritesKeys) {
  std::string out;
  ASSERT_EQ(Run("--json settings", &out), 0);
  auto j = nlohmann::json::parse(out);
  EXPECT_EQ(j["file"], dir.path() + "/windows/ZamtLocal.ini");
  EXPECT_EQ(j["settings"]["EMSEstPlatform6"], "*not defined");
  EXPECT_EQ(j["settings"]["PDFDriver"], 0);
  EXPECT_EQ(j["settings"]["MIEDelivery"], dir.path() + "/Zamt/ImportMIE");
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/windows/ZamtLocal.ini"));

  ASSERT_EQ(Run("--json settings set EMSExportPath2 ' /estimates '", &out), 0);
  EXPECT_EQ(nlohmann::json::parse(out)["settings"]["EMSExportPath2"], "/estimates");
  ASSERT_EQ(Run("settings", &out), 0);
  EXPECT_NE(out.find("EMSExportPath2=/estimates\n"), std::string::npos);
}

TEST_F(CliTest, BadCommandLines) {
  std::string out;
  EXPECT_EQ(Run("frobnicate", &out), 2);
  EXPECT_EQ(Run("settings set OnlyKey", &out), 2);
  EXPECT_EQ(Run("", &out), 2);
}

}  // namespace
}  // namespace brisken
