/*
 * Checks how an estimate is read back from its table files: the summary record, a single field,
 * and the list of files that belong to it. The tests write a set and pass its envelope path to the
 * reading calls, which find the sibling tables from the base name, in plain or lettered naming.
 * The table readers belong to one EmsState and are shared between calls, so several tests check
 * that they are closed again, after success and after failure. FileListTest builds on the same
 * fixture but starts from a hand-made record.
 */
#include "core/ems/estimate_reader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/config/file_helpers.h"
#include "core/ems/estimate_files.h"
#include "tests/core/ems/support/ems_set_writer.h"
#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

namespace brisken::ems {
namespace {

using testing::EmsSetWriter;
using testing::EmsTable;
using Naming = EmsSetWriter::Naming;

class EstimateReaderTest : public ::testing::Test {
 protected:
  EstimateReaderTest() = default;

  bool Read(const std::string& env, EstimateSummary* r) {
    return ReadEstimateSummary(state_, env, r);
  }
  // An empty slot counts as closed, since a reader that was not needed may not exist. A reader
  // left open would be carried into the next call, because state_ outlives each read.
  void ExpectAllReadersClosed() {
    for (auto& r : state_.readers) EXPECT_TRUE(!r || !r->IsOpen());
  }

  testing::TempDir dir_;
  EmsState state_;
};

TEST_F(EstimateReaderTest, ReadsEveryNamingAndLetterCase) {
  for (Naming naming : {Naming::kPlain, Naming::kLettered}) {
    for (bool upper : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << "lettered=" << (naming == Naming::kLettered) << " upper=" << upper);
      std::string folder = dir_.Sub(std::to_string(int(naming)) + (upper ? "U" : "l"));
      std::string env = EmsSetWriter(folder, "12345")
                            .naming(naming)
                            .upper_case(upper)
                            .Set(EmsTable::kAdmin1, "CLM_NO", "A123")
                            .Set(EmsTable::kEnvelope, "ESTFILE_ID", "EST-9")
                            .Write();
      EstimateSummary r;
      ASSERT_TRUE(Read(env, &r)) << state_.Reader(SharedReader::kAdmin1).ErrorMessage();
      EXPECT_EQ(r.envelope_path, env);
      EXPECT_EQ(r.base_name, folder + "/12345");
      EXPECT_EQ(r.claim_number, "A123" + std::string(26, ' '));  // width 30, as stored
      EXPECT_EQ(r.policy_number, "POL-1" + std::string(25, ' '));
      EXPECT_EQ(r.estimate_id, "EST-9" + std::string(33, ' '));
      EXPECT_EQ(r.supplement_number, "0  ");
      EXPECT_EQ(r.system_letter, "C");
      EXPECT_EQ(r.insured, "SMITH, JOHN");
      EXPECT_EQ(r.owner, "DOE, JANE");
      EXPECT_EQ(r.vehicle, "2004 FORD F150");
      EXPECT_TRUE(r.files.empty());
      ExpectAllReadersClosed();
    }
  }
}

TEST_F(EstimateReaderTest, PlainNamesComeFirst) {
  std::string env =
      EmsSetWriter(dir_.path(), "12345").Set(EmsTable::kAdmin1, "CLM_NO", "PLAIN").Write();
  EmsSetWriter(dir_.Sub("other"), "12345")
      .naming(Naming::kLettered)
      .Set(EmsTable::kAdmin1, "CLM_NO", "LETTERED")
      .Write();
  // Only the lettered admin table is moved next to the plain set, so both 12345.ad1 and 12345a.ad1
  // exist and only the order of the search decides which claim is read.
  std::filesystem::rename(dir_.Sub("other/12345a.ad1"), dir_.Sub("12345a.ad1"));
  EstimateSummary r;
  ASSERT_TRUE(Read(env, &r));
  EXPECT_EQ(config::Trim(r.claim_number), "PLAIN");
}

TEST_F(EstimateReaderTest, RequiredTablesDependOnTheSystem) {
  // Leaving out the tax tier table is accepted for system A in either letter case, but not for C
  // or M. The other omissions listed here make the read fail.
  struct Case {
    const char* system;
    EmsTable omitted;
    bool reads;
  } cases[] = {
      {"A", EmsTable::kTaxTier, true},  {"a", EmsTable::kTaxTier, true},
      {"C", EmsTable::kTaxTier, false}, {"M", EmsTable::kTaxTier, false},
      {"A", EmsTable::kTotals, false},  {"C", EmsTable::kAdmin2, false},
      {"C", EmsTable::kVehicle, false}, {"C", EmsTable::kAdmin1, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string env = EmsSetWriter(dir_.Sub("s" + std::to_string(n++)), "E1")
                          .Set(EmsTable::kEnvelope, "EST_SYSTEM", c.system)
                          .omit(c.omitted)
                          .Write();
    EstimateSummary r;
    // The marker shows that a failed read leaves the claim number the caller already had.
    r.claim_number = "untouched";
    EXPECT_EQ(Read(env, &r), c.reads) << c.system << " without table " << int(c.omitted);
    if (!c.reads) {
      EXPECT_EQ(r.claim_number, "untouched");
    }
    ExpectAllReadersClosed();
  }
}

// A field list wider than the record shifts or blanks values: the set is reported as damaged.
TEST_F(EstimateReaderTest, FieldsWiderThanTheRecordAreReportedAsDamage) {
  EmsSetWriter set(dir_.path(), "W1");
  const std::string env = set.Write();
  std::string bytes = testing::ReadFileBytes(set.PathOf(EmsTable::kAdmin1));
  // In a dBase file the field descriptors follow a 32-byte header, and byte 16 of a descriptor is
  // the field's length; CLM_NO is the first field. Claiming 250 instead of 30 adds 220 bytes, so
  // the fields need 537 while the record still has 317.
  bytes[32 + 16] = static_cast<char>(250);  // CLM_NO claims 250 bytes instead of 30
  testing::WriteBytes(set.PathOf(EmsTable::kAdmin1), bytes);
  EstimateSummary r;
  std::string reason;
  EXPECT_FALSE(ReadEstimateSummary(state_, env, &r, &reason));
  EXPECT_EQ(reason, set.PathOf(EmsTable::kAdmin1) +
                        ": READ: the fields need 537 bytes of a 317-byte record");
  FieldValue v;
  // OWNR_LN lies in the damaged table behind the widened field, so the lookup has to fail too
  // instead of giving back a shifted value.
  EXPECT_FALSE(GetEstimateFieldValue(state_, env, "OWNR_LN", &v, &reason));
  EXPECT_NE(reason.find("READ: the fields need"), std::string::npos) << reason;
  ExpectAllReadersClosed();
}

TEST_F(EstimateReaderTest, ReadsPartiesAndVehicleFromBlankParts) {
  // Each blanked part must vanish with its separator: no comma for the owner DOE, no leading blank
  // for a vehicle without a year.
  std::string env = EmsSetWriter(dir_.path(), "E1")
                        .Set(EmsTable::kAdmin1, "INSD_LN", "")
                        .Set(EmsTable::kAdmin1, "INSD_FN", "")
                        .Set(EmsTable::kAdmin1, "INSD_CO_NM", "ACME INS")
                        .Set(EmsTable::kAdmin1, "OWNR_FN", "")
                        .Set(EmsTable::kVehicle, "V_MODEL_YR", "")
                        .Write();
  EstimateSummary r;
  ASSERT_TRUE(Read(env, &r));
  EXPECT_EQ(r.insured, "ACME INS");
  EXPECT_EQ(r.owner, "DOE");
  EXPECT_EQ(r.vehicle, "FORD F150");
}

TEST_F(EstimateReaderTest, JoinPartyName) {
  // The company counts only when both names are blank after trimming; the comma appears only when
  // both names are present.
  struct Case {
    const char *last, *first, *company, *want;
  } cases[] = {
      {"SMITH", "JOHN", "", "SMITH, JOHN"}, {"  SMITH ", " JOHN ", "X", "SMITH, JOHN"},
      {"", "", "ACME INS ", "ACME INS"},    {"DOE", "", "ACME", "DOE"},
      {"", "JANE", "ACME", "JANE"},         {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinPartyName(c.last, c.first, c.company), c.want) << c.last << "|" << c.first;
  }
}

TEST_F(EstimateReaderTest, EnvelopePathMustHoldTheEnding) {
  EXPECT_EQ(EstimateBaseName("/a/12345.ENV"), "/a/12345");
  // Only the ending of the file name is checked and cut, and its letter case does not matter; the
  // .env in the folder name stays.
  EXPECT_EQ(EstimateBaseName("/a/b.env/12345.Env"), "/a/b.env/12345");
  EXPECT_EQ(EstimateBaseName("/a/b.env/12345.dbf"), "");
  EmsSetWriter(dir_.path(), "E1").Write();
  EstimateSummary r;
  EXPECT_FALSE(Read(dir_.Sub("E1.ad1"), &r));
  EXPECT_FALSE(Read(dir_.Sub("missing.env"), &r));
  EXPECT_EQ(state_.Reader(SharedReader::kEnvelope).ErrorMessage(), "File Not Found");
}

TEST_F(EstimateReaderTest, FieldLookupSearchesEnvelopeThenAdminThenVehicle) {
  // CLM_NO is stored in two tables with different text, so the first of the cases shows that the
  // envelope is searched before the admin table.
  std::string env = EmsSetWriter(dir_.path(), "E1")
                        .naming(Naming::kLettered)
                        .upper_case(true)
                        .Set(EmsTable::kEnvelope, "CLM_NO", "ENVCLAIM")
                        .Set(EmsTable::kAdmin1, "CLM_NO", "ADMCLAIM")
                        .memo(EmsTable::kAdmin1, "Rear bumper\r\nand trunk lid")
                        .memo(EmsTable::kVehicle, "Silver")
                        .Write();
  struct Case {
    const char* field;
    bool found;
    FieldValue want;
  } cases[] = {
      {"CLM_NO", true, FieldValue::Text("ENVCLAIM  ")},
      {"v_vin", true, FieldValue::Text("1FTRX18W1XKA12345" + std::string(8, ' '))},
      {"CLMT_LN", true, FieldValue::Text("ROE" + std::string(32, ' '))},
      {"CREATE_DT", true, FieldValue::Date(2004, 3, 15)},
      {"STATUS", true, FieldValue::Bool(true)},
      {"LOSS_DESC", true, FieldValue::Text("Rear bumper\r\nand trunk lid")},
      {"V_MEMO", true, FieldValue::Text("Silver")},
      {"N_TTL_AMT", false, FieldValue::Text("")},  // the totals table is not searched
      {"NO_SUCH", false, FieldValue::Text("")},
  };
  for (const Case& c : cases) {
    // The stale value shows that a failed lookup resets the output to empty text rather than
    // leaving it alone.
    FieldValue v = FieldValue::Text("stale");
    EXPECT_EQ(GetEstimateFieldValue(state_, env, c.field, &v), c.found) << c.field;
    EXPECT_EQ(v, c.want) << c.field << " gave " << v.ToText();
  }
  ExpectAllReadersClosed();
}

class FileListTest : public EstimateReaderTest {
 protected:
  FileListTest() : env_(dir_.path()) {}

  // Each listed size and the total are checked against the disk. This form of file_size throws for
  // a missing file, so a test that expects an absent file in the list has to call
  // BuildEstimateFileList itself.
  std::vector<std::pair<std::string, int>> Build(EstimateSummary& r) {
    BuildEstimateFileList(state_, &env_, r);
    std::vector<std::pair<std::string, int>> out;
    int64_t total = 0;
    for (const EstimateFile& f : r.files) {
      out.emplace_back(std::filesystem::path(f.path).filename().string(), f.type);
      EXPECT_EQ(f.size, static_cast<int64_t>(std::filesystem::file_size(f.path)));
      total += f.size;
    }
    EXPECT_EQ(r.total_size, total);
    return out;
  }
  EstimateSummary Record(const std::string& folder, const std::string& letter) {
    EstimateSummary r;
    r.base_name = folder + "/12345";
    r.system_letter = letter;
    return r;
  }

  testing::FakeEnv env_;
};

TEST_F(FileListTest, ListsThePlainSetWithNamesAsOnDisk) {
  std::string folder = dir_.Sub("plain");
  EmsSetWriter(folder, "12345").upper_case(true).memo(EmsTable::kVehicle, "m").Write();
  testing::WriteBytes(folder + "/12345.LIN", "");  // empty: not listed
  testing::WriteBytes(folder + "/12345.stl", "x");
  EstimateSummary r = Record(folder, "C");
  r.mie_path = dir_.WriteFile("mie/2345_678.mie", "mie");
  using P = std::pair<std::string, int>;
  // The second value is a fixed type number per kind of file, so absent kinds leave gaps. Names
  // come out as on disk: upper case for the set, lower case for 12345.stl. The MIE file comes
  // last, taken from mie_path although it lies in another folder.
  EXPECT_EQ(Build(r), (std::vector<P>{{"12345.ENV", 0},
                                      {"12345.AD1", 1},
                                      {"12345.AD2", 2},
                                      {"12345.VEH", 3},
                                      {"12345.PFT", 9},
                                      {"12345.stl", 11},
                                      {"12345.TTL", 12},
                                      {"12345.DBT", 16},
                                      {"2345_678.mie", 17}}));
  EXPECT_GT(env_.pumps, 0);
}

TEST_F(FileListTest, LetteredFilesWinWhenAdminOneIsLettered) {
  std::string folder = dir_.Sub("lettered");
  EmsSetWriter(folder, "12345")
      .naming(Naming::kLettered)
      .memo(EmsTable::kAdmin1, "a")
      .memo(EmsTable::kAdmin2, "b")
      .memo(EmsTable::kVehicle, "v")
      .Write();
  using P = std::pair<std::string, int>;
  // Even in a lettered set the envelope, the .pft and the .ttl carry no letter. The memo files
  // share one ending, so their letter tells type 14 from type 16.
  const std::vector<P> lettered = {{"12345.env", 0},   {"12345a.ad1", 1}, {"12345b.ad2", 2},
                                   {"12345v.veh", 3},  {"12345.pft", 9},  {"12345.ttl", 12},
                                   {"12345a.dbt", 14}, {"12345v.dbt", 16}};
  for (const char* letter : {"C", "M", "p"}) {
    EstimateSummary r = Record(folder, letter);
    EXPECT_EQ(Build(r), lettered) << letter;
  }
  for (const char* letter : {"X", "", " "}) {
    EstimateSummary r = Record(folder, letter);
    // An unknown or blank system letter gives an empty list, and this old entry shows that the
    // list is cleared rather than appended to.
    r.files.push_back({"stale", 1, 0});
    EXPECT_TRUE(Build(r).empty()) << "'" << letter << "'";
  }
}

TEST_F(FileListTest, TwoFileSystemListsBothFilesWhateverExists) {
  std::string folder = dir_.Sub("two");
  dir_.WriteFile("two/12345.ADM", "adm data");
  EstimateSummary r = Record(folder, ">");
  BuildEstimateFileList(state_, &env_, r);
  ASSERT_EQ(r.files.size(), 2u);
  EXPECT_EQ(r.files[0].path, folder + "/12345.ADM");
  EXPECT_EQ(r.files[0].size, 8);
  // No 12345.de was written, yet it is listed with size 0, so the total stays at the 8 bytes of
  // the other file.
  EXPECT_EQ(r.files[1].path, folder + "/12345.de");
  EXPECT_EQ(r.files[1].size, 0);
  EXPECT_EQ(r.files[1].type, 1);
  EXPECT_EQ(r.total_size, 8);
}

}  // namespace
}  // namespace brisken::ems
