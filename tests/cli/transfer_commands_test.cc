// upload, deliver and deliver-mie run as a user would, against the reference server on loopback,
// with no manual registration of the poster.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/core/media/jpeg_maker.h"
#include "tests/support/dataup_server.h"
#include "tests/support/run_cli.h"

namespace brisken {
namespace {

using testing::ReadFileBytes;

class TransferCommandsTest : public ::testing::Test {
 protected:
  int Cli(const std::vector<std::string>& args, std::string* out) {
    const testing::ProgramResult result = testing::RunCli(dir_.path(), args);
    *out = result.out;
    return result.status;
  }
  void Set(const std::string& key, const std::string& value) {
    std::string out;
    ASSERT_EQ(Cli({"settings", "set", key, value}, &out), 0);
  }
  std::string Folder(const std::string& name) {
    const std::string path = dir_.Sub(name);
    ::mkdir(path.c_str(), 0700);
    return path;
  }
  testing::TempDir dir_;
};

TEST_F(TransferCommandsTest, UploadSendsEveryKindOfItemInOneCommittedTransaction) {
  testing::DataupServer server;
  ASSERT_EQ(server.RunCommand("seed-assignment", {"--guid", "{A}", "--claim", "C-7"}), 0);
  const std::string photo = dir_.Sub("big.jpg");
  testing::JpegPlan plan;
  plan.width = 1600;
  plan.height = 1200;
  testing::MakeJpeg(photo, plan);
  const std::string pdf = dir_.WriteFile("ro.pdf", "%PDF-1.4 repair order\n%%EOF\n");
  const std::string notes = dir_.WriteFile("notes.txt", "shop notes");
  std::string out;
  ASSERT_EQ(
      Cli({"--json", "upload", "--server", server.server_name(), "--assignment", "{A}", "--worker",
           "{W}", "--worker-type", "7", "--photo", photo, "--pdf", pdf, "--file", notes},
          &out),
      0)
      << out;
  nlohmann::json j = nlohmann::json::parse(out);
  EXPECT_EQ(j["status"], "COMPLETE");
  EXPECT_EQ(j["events"].size(), 2u);
  EXPECT_EQ(j["events"][0]["status"], "BUSY");
  EXPECT_EQ(j["steps"], 5);

  nlohmann::json tx = server.Dump()["transactions"][0];
  EXPECT_EQ(tx["state"], "committed");
  ASSERT_EQ(tx["items"].size(), 3u);
  std::map<std::string, std::string> stored;
  for (const auto& f : tx["files"]) stored[f["location"]] = f["path"];
  auto location = [&](int item) {
    for (const auto& f : tx["items"][item]["fields"])
      if (f[0] == "Location") return f[1].get<std::string>();
    return std::string();
  };
  EXPECT_EQ(ReadFileBytes(stored[location(0)]), ReadFileBytes(pdf));
  EXPECT_EQ(testing::DecodeJpeg(stored[location(1)]).width, 640);  // reduced on attach
  EXPECT_EQ(ReadFileBytes(stored[location(2)]), "shop notes");

  // A missing item is refused before anything is sent.
  EXPECT_EQ(Cli({"upload", "--server", server.server_name(), "--assignment", "{A}", "--worker",
                 "{W}", "--worker-type", "7", "--file", dir_.Sub("missing")},
                &out),
            1);
  EXPECT_EQ(server.Dump()["transactions"].size(), 1u);
}

TEST_F(TransferCommandsTest, DeliverAsksWhichLocationsAndNoTerminalMeansNo) {
  testing::DataupServer server;
  ASSERT_EQ(
      server.RunCommand("seed-assignment", {"--guid", "{A}", "--basename", "77", "--part",
                                            "EMSEnvelope=" + dir_.WriteFile("e", "env"), "--part",
                                            "CCC201env=" + dir_.WriteFile("c", "ccc env"), "--part",
                                            "MIEassign=" + dir_.WriteFile("m", "mie bytes")}),
      0);
  ASSERT_EQ(server.RunCommand("seed-mie", {"--guid", "{M}", "--file", dir_.WriteFile("x", "MIE")}),
            0);
  const std::string ccc = Folder("ccc"), custom = Folder("custom"), mie = Folder("mie");
  Set("EMSImportPath1", ccc);
  Set("EMSEstPlatform1", "EMS: CCC");
  Set("EMSImportPath5", custom);  // the custom format is offered for location 5 only
  Set("EMSEstPlatform6", "Custom #1");
  Set("MIEDelivery", mie);

  std::string out;
  EXPECT_EQ(Cli({"deliver", "--server", server.server_name(), "--assignment", "{A}"}, &out), 1);
  EXPECT_NE(::access((custom + "/77.mie").c_str(), F_OK), 0);
  ASSERT_EQ(
      Cli({"--yes", "--json", "deliver", "--server", server.server_name(), "--assignment", "{A}"},
          &out),
      0);  // the CCC layout lacks four of its parts, but the last location written decides
  EXPECT_EQ(ReadFileBytes(custom + "/77.mie"), "mie bytes");

  ASSERT_EQ(
      Cli({"--json", "deliver-mie", "--server", server.server_name(), "--estimate-guid", "{M}"},
          &out),
      0);
  nlohmann::json j = nlohmann::json::parse(out);
  ASSERT_EQ(j["delivered"].size(), 1u);
  EXPECT_EQ(ReadFileBytes(j["delivered"][0]), "MIE");
}

}  // namespace
}  // namespace brisken
