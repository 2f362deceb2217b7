// Runs "brisken-cli estimate ..." as a user would, on sets written by the test.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/core/ems/support/ems_set_writer.h"
#include "tests/support/run_cli.h"
#include "tests/support/temp_dir.h"

namespace brisken {
namespace {

using nlohmann::json;
using testing::EmsSetWriter;
using testing::EmsTable;

// Each Run starts the command-line program anew, so nothing carries over in memory. What one call
// stores, such as a path given with "settings set", reaches the next through files tied to this
// test's own temporary folder.
class EstimateCliTest : public ::testing::Test {
 protected:
  // Exit status; *out gets stdout, *err stderr.
  int Run(const std::vector<std::string>& args, std::string* out, std::string* err = nullptr) {
    testing::ProgramResult r = testing::RunCli(dir_.path(), args);
    // A timeout is recorded without ending the test; the caller still gets the output and status
    // and makes its own checks.
    EXPECT_FALSE(r.timed_out) << "brisken-cli did not finish: " << r.err;
    *out = r.out;
    if (err) *err = r.err;
    return r.status;
  }

  testing::TempDir dir_;
};

TEST_F(EstimateCliTest, InfoReportsTheRecordAndTheFilesAsOnDisk) {
  // The lettered, upper-case set gives names such as 12345A.AD1, and the memo adds the file
  // 12345V.DBT.
  std::string env = EmsSetWriter(dir_.Sub("ems"), "12345")
                        .naming(EmsSetWriter::Naming::kLettered)
                        .upper_case(true)
                        .Set(EmsTable::kEnvelope, "EST_SYSTEM", "M")
                        .memo(EmsTable::kVehicle, "paint code 1A")
                        .Write();
  std::string out;
  ASSERT_EQ(Run({"--json", "estimate", "info", env}, &out), 0) << out;
  json j = json::parse(out);
  EXPECT_EQ(j["envelope_path"], env);
  // The base name stops before the suffix letter and the extension: 12345A.AD1 belongs to 12345.
  EXPECT_EQ(j["base_name"], dir_.Sub("ems/12345"));
  EXPECT_EQ(j["system_letter"], "M");
  EXPECT_EQ(j["vehicle"], "2004 FORD F150");
  EXPECT_EQ(j["insured"], "SMITH, JOHN");
  // Fields keep the blanks that fill them up: 5 characters and 25 blanks make 30. Code comparing
  // claim numbers from this output has to allow for them.
  EXPECT_EQ(j["claim_number"], "CLM-1" + std::string(25, ' '));
  for (const char* key : {"estimate_id", "supplement_number", "owner", "policy_number"}) {
    EXPECT_TRUE(j.contains(key)) << key;
  }
  // The memo file counts as a member of its own and comes last, at index 6.
  ASSERT_EQ(j["files"].size(), 7u);
  EXPECT_EQ(j["files"][1]["path"], dir_.Sub("ems/12345A.AD1"));
  EXPECT_EQ(j["files"][1]["table"], "EMSAdministration1");
  EXPECT_EQ(j["files"][6]["path"], dir_.Sub("ems/12345V.DBT"));
  EXPECT_EQ(j["files"][6]["type"], 16);
  // The reported total has to equal the sum of the listed sizes, so a file missing from the list
  // but counted in the total would show up here.
  int64_t total = 0;
  for (const auto& f : j["files"]) total += f["size"].get<int64_t>();
  EXPECT_EQ(j["total_size"], total);
}

TEST_F(EstimateCliTest, UnreadableSetsExitWithTheReason) {
  std::string env = EmsSetWriter(dir_.Sub("ems"), "777").omit(EmsTable::kAdmin2).Write();
  std::string out, err;
  EXPECT_EQ(Run({"estimate", "info", env}, &out, &err), 1);
  // With the table left out, the message names both places that were tried, the plain 777.ad2 and
  // the lettered 777b.ad2.
  EXPECT_NE(err.find("777.ad2 or " + dir_.Sub("ems/777b.ad2") + ": File Not Found"),
            std::string::npos)
      << err;
  // Now the plain name exists but is no table, so the reason changes from a missing file to a
  // header that is cut short.
  testing::WriteBytes(dir_.Sub("ems/777.ad2"), "garbage");
  EXPECT_EQ(Run({"estimate", "attach", env}, &out, &err), 1);
  EXPECT_NE(err.find("777.ad2: READ: the table header is cut short"), std::string::npos) << err;
  // CLM_NO belongs to the first admin table, yet the command fails while the second one cannot be
  // read.
  EXPECT_EQ(Run({"estimate", "field", env, "CLM_NO"}, &out, &err), 1);
  // Status 2 marks a command that is not understood, apart from the 1 for a set that cannot be
  // read.
  EXPECT_EQ(Run({"estimate", "bogus"}, &out, &err), 2);
}

TEST_F(EstimateCliTest, FieldPrintsTextDatesAndBooleans) {
  std::string env = EmsSetWriter(dir_.Sub("ems"), "E1").upper_case(true).Write();
  std::string out;
  // The field name is given in lower case and still found. The date comes out as year-month-day
  // text with its type beside it.
  ASSERT_EQ(Run({"--json", "estimate", "field", env, "create_dt"}, &out), 0);
  EXPECT_EQ(json::parse(out)["value"], "2004-03-15");
  EXPECT_EQ(json::parse(out)["type"], "date");
  ASSERT_EQ(Run({"--json", "estimate", "field", env, "STATUS"}, &out), 0);
  EXPECT_EQ(json::parse(out)["value"], true);
  ASSERT_EQ(Run({"estimate", "field", env, "V_MAKEDESC"}, &out), 0);
  // Plain output keeps the filling blanks too: "FORD" and 16 blanks make a width of 20, then the
  // line end.
  EXPECT_EQ(out, "FORD" + std::string(16, ' ') + "\n");
}

TEST_F(EstimateCliTest, ListAttachAndLocateMie) {
  // The argument sets the time of the set in seconds. NEW is 600 seconds later than OLD, which
  // puts it first in the listing below.
  EmsSetWriter(dir_.Sub("ems"), "OLD").Write(1100000000);
  EmsSetWriter(dir_.Sub("ems"), "NEW")
      .upper_case(true)
      .Set(EmsTable::kAdmin1, "CLM_NO", "01-2345-678")
      .Set(EmsTable::kEnvelope, "TRANS_TYPE", "S")
      .Write(1100000600);
  // The file name lacks the leading "01-" of the claim number and has an underscore for the dash,
  // so locate-mie has to match 01-2345-678 to 2345_678.
  dir_.WriteFile("mie/2345_678.mie", "mie");
  std::string out;
  // The listing takes its folder from an export path and locate-mie from MIERetrieval, so both are
  // stored before either command runs.
  ASSERT_EQ(Run({"settings", "set", "EMSExportPath3", dir_.Sub("ems")}, &out), 0);
  ASSERT_EQ(Run({"settings", "set", "MIERetrieval", dir_.Sub("mie")}, &out), 0);

  ASSERT_EQ(Run({"--json", "estimate", "list"}, &out), 0);
  json rows = json::parse(out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["envelope_path"], dir_.Sub("ems/NEW.ENV"));
  // The "S" in TRANS_TYPE is what makes this row a supplement.
  EXPECT_EQ(rows[0]["supplement"], true);
  EXPECT_EQ(rows[0]["claim_number"], "01-2345-678");
  EXPECT_EQ(rows[0]["vin"], "1FTRX18W1XKA12345");
  // Whole cents: 123456 stands for 1234.56.
  EXPECT_EQ(rows[0]["total_cents"], 123456);
  EXPECT_EQ(rows[0]["system_code"], 2);
  EXPECT_EQ(rows[1]["envelope_path"], dir_.Sub("ems/OLD.env"));
  for (const char* key : {"file_date", "estimate_id", "company", "policy_number", "insured",
                          "owner", "claimant", "vehicle"}) {
    EXPECT_TRUE(rows[1].contains(key)) << key;
  }

  ASSERT_EQ(Run({"--json", "estimate", "attach", dir_.Sub("ems/NEW.ENV")}, &out), 0);
  EXPECT_EQ(json::parse(out)["estimates_count"], 1);

  ASSERT_EQ(Run({"--json", "estimate", "locate-mie", "01-2345-678"}, &out), 0);
  EXPECT_EQ(json::parse(out)["path"], dir_.Sub("mie/2345_678.mie"));
  // A claim number without a matching file ends with status 1.
  EXPECT_EQ(Run({"estimate", "locate-mie", "99-0000"}, &out), 1);
}

// Table text is Windows-1252 and file names are bytes: every command's JSON carries them decoded,
// and one such estimate among others loses nothing of the listing.
TEST_F(EstimateCliTest, JsonCarriesWindowsTextAndByteNamesDecoded) {
  const std::string owner_1252 = "M\xDCLLER";  // MÜLLER
  const std::string owner_utf8 = "M\xC3\x9CLLER";
  // Three ordinary sets with times just before the next one, so the set with the special
  // characters comes first among four rows.
  for (int i = 0; i < 3; ++i)
    EmsSetWriter(dir_.Sub("ems"), "PLAIN" + std::to_string(i)).Write(1100000000 + i);
  const std::string env = EmsSetWriter(dir_.Sub("ems"), "MUELLER")
                              .Set(EmsTable::kAdmin1, "OWNR_LN", owner_1252)
                              .Set(EmsTable::kAdmin1, "INS_CO_NM", "CAF\xC9 \x80")  // É, euro
                              .Write(1100000100);
  // The byte E9 on its own is not valid UTF-8, so this folder name cannot go into JSON as it
  // stands.
  const std::string latin1_folder = dir_.Sub("caf\xE9");
  const std::string env_in_latin1_folder = EmsSetWriter(latin1_folder, "E2").Write();
  std::string out;
  ASSERT_EQ(Run({"settings", "set", "EMSExportPath1", dir_.Sub("ems")}, &out), 0);

  ASSERT_EQ(Run({"--json", "estimate", "info", env}, &out), 0);
  EXPECT_EQ(json::parse(out)["owner"], owner_utf8 + ", JANE");
  ASSERT_EQ(Run({"--json", "estimate", "field", env, "OWNR_LN"}, &out), 0);
  // The width counts table bytes: 6 characters of one byte each and 29 blanks make 35. In UTF-8
  // the first part takes 7 bytes, but the number of blanks stays 29.
  EXPECT_EQ(json::parse(out)["value"], owner_utf8 + std::string(29, ' '));
  ASSERT_EQ(Run({"--json", "estimate", "attach", env}, &out), 0);
  EXPECT_EQ(json::parse(out)["owner"], owner_utf8 + ", JANE");
  ASSERT_EQ(Run({"--json", "estimate", "list"}, &out), 0);
  const json rows = json::parse(out);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]["owner"], owner_utf8 + ", JANE");
  // Byte 80 is the euro sign in Windows-1252 but a control character in Latin-1, so this value
  // tells the two decodings apart.
  EXPECT_EQ(rows[0]["company"], "CAF\xC3\x89 \xE2\x82\xAC");

  ASSERT_EQ(Run({"--json", "estimate", "info", env_in_latin1_folder}, &out), 0);
  EXPECT_EQ(json::parse(out)["envelope_path"], dir_.Sub("caf\xC3\xA9/E2.env"));
  // The argument itself is decoded on the way out as well. JSON is printed even though the command
  // ends with status 1 for a claim it cannot locate.
  EXPECT_EQ(Run({"--json", "estimate", "locate-mie", "CAF\xC9"}, &out), 1);
  EXPECT_EQ(json::parse(out)["claim_number"], "CAF\xC3\x89");
}

// A FIFO named like a member of a set (or like an envelope) would make an open wait for a writer
// that never comes.
TEST_F(EstimateCliTest, FifosNamedLikeTablesNeverBlock) {
  const std::string env = EmsSetWriter(dir_.Sub("ems"), "F1").Write();
  // The real table makes way for a FIFO of the same name; mkfifo fails if the name is still taken.
  std::filesystem::remove(dir_.Sub("ems/F1.ad1"));
  ASSERT_EQ(mkfifo(dir_.Sub("ems/F1.ad1").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(dir_.Sub("ems/PIPE.env").c_str(), 0644), 0);
  std::string out, err;
  ASSERT_EQ(Run({"settings", "set", "EMSExportPath1", dir_.Sub("ems")}, &out), 0);

  EXPECT_EQ(Run({"estimate", "info", env}, &out, &err), 1);
  // A FIFO is reported just like a file that is not there.
  EXPECT_NE(err.find("F1.ad1: File Not Found"), std::string::npos) << err;
  EXPECT_EQ(Run({"estimate", "field", env, "CLM_NO"}, &out, &err), 1);
  EXPECT_NE(err.find("F1.ad1: File Not Found"), std::string::npos) << err;
  EXPECT_EQ(Run({"estimate", "attach", env}, &out, &err), 1);
  EXPECT_EQ(Run({"estimate", "info", dir_.Sub("ems/PIPE.env")}, &out, &err), 1);
  EXPECT_NE(err.find("PIPE.env: File Not Found"), std::string::npos) << err;
  // Unlike info, field and attach, the listing succeeds with an unreadable admin table and leaves
  // the values from it empty.
  ASSERT_EQ(Run({"--json", "estimate", "list"}, &out, &err), 0) << err;
  const json rows = json::parse(out);
  ASSERT_EQ(rows.size(), 1u);  // the FIFO is no envelope; F1 lists without its admin data
  EXPECT_EQ(rows[0]["claim_number"], "");
  EXPECT_EQ(rows[0]["vehicle"], "2004 FORD F150");
}

// The reason names the table and what went wrong with it, not the field.
TEST_F(EstimateCliTest, FieldFailuresNameTheTableAndTheReason) {
  const std::string env =
      EmsSetWriter(dir_.Sub("ems"), "M1").memo(EmsTable::kVehicle, "paint code").Write();
  std::string out, err;
  EXPECT_EQ(Run({"estimate", "field", env, "NO_SUCH"}, &out, &err), 1);
  EXPECT_NE(err.find("no field NO_SUCH in the envelope, admin or vehicle tables"),
            std::string::npos)
      << err;
  // The memo file may carry the lettered or the plain name, so both are removed. Removing a file
  // that does not exist returns false and does not throw.
  std::filesystem::remove(dir_.Sub("ems/M1v.dbt"));
  std::filesystem::remove(dir_.Sub("ems/M1.dbt"));
  EXPECT_EQ(Run({"estimate", "field", env, "V_MEMO"}, &out, &err), 1);
  // The table that needs the memo file is named, M1.veh, and not the absent file itself.
  EXPECT_NE(err.find("M1.veh: DBT File Not Found"), std::string::npos) << err;
  // Overwrites the table that holds CLM_NO, so this failure comes from reading its header and no
  // longer from the memo file.
  testing::WriteBytes(dir_.Sub("ems/M1.ad1"), "garbage");
  EXPECT_EQ(Run({"estimate", "field", env, "CLM_NO"}, &out, &err), 1);
  EXPECT_NE(err.find("M1.ad1: READ: the table header is cut short"), std::string::npos) << err;
}

// The page and the user name files as Windows would: in any letter case, also beyond ASCII.
TEST_F(EstimateCliTest, EnvelopeAndMembersResolveWithoutRegardToCase) {
  EmsSetWriter(dir_.Sub("ems"), "caf\xC3\xA9").Write();  // café.env, café.ad1, ...
  std::string out, err;
  // In UTF-8 the two letters differ only in their second byte, A9 against 89, so folding ASCII
  // letters alone would not find the file.
  ASSERT_EQ(Run({"--json", "estimate", "attach", dir_.Sub("ems/CAF\xC3\x89.ENV")}, &out, &err), 0)
      << err;
  EXPECT_EQ(json::parse(out)["claim_number"], "CLM-1" + std::string(25, ' '));
  ASSERT_EQ(Run({"--json", "estimate", "info", dir_.Sub("ems/CAF\xC3\x89.ENV")}, &out, &err), 0)
      << err;
}

}  // namespace
}  // namespace brisken
