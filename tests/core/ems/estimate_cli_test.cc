// Runs "brisken-cli estimate ..." as a user would, on sets written by the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "tests/core/ems/support/ems_set_writer.h"
#include "tests/support/temp_dir.h"

namespace brisken {
namespace {

using nlohmann::json;
using testing::EmsSetWriter;
using testing::EmsTable;

class EstimateCliTest : public ::testing::Test {
 protected:
  // Exit status; *out gets stdout, *err stderr.
  int Run(const std::string& args, std::string* out, std::string* err = nullptr) {
    const std::string home = dir_.path();
    const std::string err_file = dir_.Sub("stderr.txt");
    const std::string cmd = "env -i PATH=/usr/bin:/bin HOME=" + home + " XDG_CONFIG_HOME=" + home +
                            "/config XDG_CACHE_HOME=" + home + "/cache BRISKEN_WINDIR=" + home +
                            "/windows " + BRISKEN_CLI + " " + args + " </dev/null 2>" + err_file;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    out->clear();
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out->append(buf, n);
    int status = ::pclose(pipe);
    if (err) *err = testing::ReadFileBytes(err_file);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  testing::TempDir dir_;
};

TEST_F(EstimateCliTest, InfoReportsTheRecordAndTheFilesAsOnDisk) {
  std::string env = EmsSetWriter(dir_.Sub("ems"), "12345")
                        .naming(EmsSetWriter::Naming::kLettered)
                        .upper_case(true)
                        .Set(EmsTable::kEnvelope, "EST_SYSTEM", "M")
                        .memo(EmsTable::kVehicle, "paint code 1A")
                        .Write();
  std::string out;
  ASSERT_EQ(Run("--json estimate info " + env, &out), 0) << out;
  json j = json::parse(out);
  EXPECT_EQ(j["envelope_path"], env);
  EXPECT_EQ(j["base_name"], dir_.Sub("ems/12345"));
  EXPECT_EQ(j["system_letter"], "M");
  EXPECT_EQ(j["vehicle"], "2004 FORD F150");
  EXPECT_EQ(j["insured"], "SMITH, JOHN");
  EXPECT_EQ(j["claim_number"], "CLM-1" + std::string(25, ' '));
  for (const char* key : {"estimate_id", "supplement_number", "owner", "policy_number"}) {
    EXPECT_TRUE(j.contains(key)) << key;
  }
  ASSERT_EQ(j["files"].size(), 7u);
  EXPECT_EQ(j["files"][1]["path"], dir_.Sub("ems/12345A.AD1"));
  EXPECT_EQ(j["files"][1]["table"], "EMSAdministration1");
  EXPECT_EQ(j["files"][6]["path"], dir_.Sub("ems/12345V.DBT"));
  EXPECT_EQ(j["files"][6]["type"], 16);
  int64_t total = 0;
  for (const auto& f : j["files"]) total += f["size"].get<int64_t>();
  EXPECT_EQ(j["total_size"], total);
}

TEST_F(EstimateCliTest, UnreadableSetsExitWithTheReason) {
  std::string env = EmsSetWriter(dir_.Sub("ems"), "777").omit(EmsTable::kAdmin2).Write();
  std::string out, err;
  EXPECT_EQ(Run("estimate info " + env, &out, &err), 1);
  EXPECT_NE(err.find("777.ad2 or " + dir_.Sub("ems/777b.ad2") + ": File Not Found"),
            std::string::npos)
      << err;
  testing::WriteBytes(dir_.Sub("ems/777.ad2"), "garbage");
  EXPECT_EQ(Run("estimate attach " + env, &out, &err), 1);
  EXPECT_NE(err.find("777.ad2: READ: the table header is cut short"), std::string::npos) << err;
  EXPECT_EQ(Run("estimate field " + env + " CLM_NO", &out, &err), 1);
  EXPECT_EQ(Run("estimate bogus", &out, &err), 2);
}

TEST_F(EstimateCliTest, FieldPrintsTextDatesAndBooleans) {
  std::string env = EmsSetWriter(dir_.Sub("ems"), "E1").upper_case(true).Write();
  std::string out;
  ASSERT_EQ(Run("--json estimate field " + env + " create_dt", &out), 0);
  EXPECT_EQ(json::parse(out)["value"], "2004-03-15");
  EXPECT_EQ(json::parse(out)["type"], "date");
  ASSERT_EQ(Run("--json estimate field " + env + " STATUS", &out), 0);
  EXPECT_EQ(json::parse(out)["value"], true);
  ASSERT_EQ(Run("estimate field " + env + " V_MAKEDESC", &out), 0);
  EXPECT_EQ(out, "FORD" + std::string(16, ' ') + "\n");
}

TEST_F(EstimateCliTest, ListAttachAndLocateMie) {
  EmsSetWriter(dir_.Sub("ems"), "OLD").Write(1100000000);
  EmsSetWriter(dir_.Sub("ems"), "NEW")
      .upper_case(true)
      .Set(EmsTable::kAdmin1, "CLM_NO", "01-2345-678")
      .Set(EmsTable::kEnvelope, "TRANS_TYPE", "S")
      .Write(1100000600);
  dir_.WriteFile("mie/2345_678.mie", "mie");
  std::string out;
  ASSERT_EQ(Run("settings set EMSExportPath3 " + dir_.Sub("ems"), &out), 0);
  ASSERT_EQ(Run("settings set MIERetrieval " + dir_.Sub("mie"), &out), 0);

  ASSERT_EQ(Run("--json estimate list", &out), 0);
  json rows = json::parse(out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["envelope_path"], dir_.Sub("ems/NEW.ENV"));
  EXPECT_EQ(rows[0]["supplement"], true);
  EXPECT_EQ(rows[0]["claim_number"], "01-2345-678");
  EXPECT_EQ(rows[0]["vin"], "1FTRX18W1XKA12345");
  EXPECT_EQ(rows[0]["total_cents"], 123456);
  EXPECT_EQ(rows[0]["system_code"], 2);
  EXPECT_EQ(rows[1]["envelope_path"], dir_.Sub("ems/OLD.env"));
  for (const char* key : {"file_date", "estimate_id", "company", "policy_number", "insured",
                          "owner", "claimant", "vehicle"}) {
    EXPECT_TRUE(rows[1].contains(key)) << key;
  }

  ASSERT_EQ(Run("--json estimate attach " + dir_.Sub("ems/NEW.ENV"), &out), 0);
  EXPECT_EQ(json::parse(out)["estimates_count"], 1);

  ASSERT_EQ(Run("--json estimate locate-mie 01-2345-678", &out), 0);
  EXPECT_EQ(json::parse(out)["path"], dir_.Sub("mie/2345_678.mie"));
  EXPECT_EQ(Run("estimate locate-mie 99-0000", &out), 1);
}

}  // namespace
}  // namespace brisken
