// The IO members that read estimates on behalf of the page.
#include <gtest/gtest.h>

#include "core/automation/io.h"
#include "tests/core/ems/support/ems_set_writer.h"
#include "tests/support/fake_env.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace brisken::automation {
namespace {

using testing::EmsSetWriter;
using testing::EmsTable;

class IoEstimateTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, and the later ones depend on the earlier: env_ needs
  // the folder's path, state_ takes pointers to env_ and ui_, and io_ is built on state_.
  // Reordering the declarations would hand out objects that do not exist yet.
  IoEstimateTest()
      : env_(dir_.path()), state_(&env_, &ui_, dir_.Sub("windows/ZamtLocal.ini")), io_(state_) {}

  testing::TempDir dir_;
  testing::FakeEnv env_;
  testing::ScriptedUi ui_;
  ProcessState state_;
  IO io_;
};

TEST_F(IoEstimateTest, CreatingIoBuildsTheFixedTables) {
  // The fixture has done nothing but construct io_, so the tables must come from its constructor.
  ASSERT_EQ(state_.ems.file_types.size(), 18u);
  EXPECT_EQ(state_.ems.file_types[16].table_name, "EMSVehicleMemos");
  ASSERT_EQ(state_.ems.assignment_parts.size(), 18u);
  EXPECT_EQ(state_.ems.assignment_parts[4].temp_file, "tempad1.dbt");
}

TEST_F(IoEstimateTest, ManualSelectAddsOnlyReadableEstimates) {
  std::string good = EmsSetWriter(dir_.Sub("a"), "12345")
                         .naming(EmsSetWriter::Naming::kLettered)
                         .upper_case(true)
                         .Write();
  // The envelope itself is written and its path is real; the refusal has to come from the absent
  // admin-2 table.
  std::string broken = EmsSetWriter(dir_.Sub("b"), "777").omit(EmsTable::kAdmin2).Write();

  EXPECT_FALSE(io_.ManualSelectEMS(Variant::Text(dir_.Sub("a/none.env"))));
  EXPECT_FALSE(io_.ManualSelectEMS(Variant::Text(broken)));
  EXPECT_EQ(state_.lists.Count(ListKind::kEstimates), 0);

  ASSERT_TRUE(io_.ManualSelectEMS(Variant::Text(good)));
  ASSERT_TRUE(io_.ManualSelectEMS(Variant::Text(good)));  // duplicates are not looked for
  ASSERT_EQ(state_.lists.Count(ListKind::kEstimates), 2);
  // Both entries come from the same envelope, so these values hold for either.
  const EstimateSummary& r = state_.lists.Estimate(1);
  EXPECT_EQ(r.envelope_path, good);
  // Year, make and model come from three padded vehicle fields and are joined with single blanks.
  EXPECT_EQ(r.vehicle, "2004 FORD F150");
  EXPECT_EQ(r.base_name, dir_.Sub("a/12345"));
}

TEST_F(IoEstimateTest, BasicInfoKeepsItsPresetsUnlessTheSetReads) {
  std::string env = EmsSetWriter(dir_.path(), "E1").Write();
  EstimateFields info = io_.GetBasicEstimateInfo(Variant::Text(env));
  EXPECT_EQ(info.vehicle, "2004 FORD F150");
  EXPECT_EQ(info.insured, "SMITH, JOHN");
  EXPECT_EQ(info.owner, "DOE, JANE");
  // Stored widths show through: ESTFILE_ID is 38 wide, so five characters bring 33 blanks, and
  // SUPP_NO is 3 wide. The names above come back trimmed.
  EXPECT_EQ(info.estimate_id, "EST-1" + std::string(33, ' '));
  EXPECT_EQ(info.supplement_number, "0  ");

  for (const std::string& bad : {dir_.Sub("E1.dbf"), dir_.Sub("missing.ENV"), std::string()}) {
    EstimateFields none = io_.GetBasicEstimateInfo(Variant::Text(bad));
    // Five fields are preset to an error mark, while the two identifiers below start empty.
    EXPECT_EQ(none.vehicle, "<error>") << bad;
    EXPECT_EQ(none.claim_number, "<error>");
    EXPECT_EQ(none.policy_number, "<error>");
    EXPECT_EQ(none.insured, "<error>");
    EXPECT_EQ(none.owner, "<error>");
    EXPECT_EQ(none.estimate_id, "");
    EXPECT_EQ(none.supplement_number, "");
  }
}

TEST_F(IoEstimateTest, EstimateFieldReadsFromTheFirstListedEstimate) {
  EXPECT_FALSE(io_.Get_Estimate_Field(Variant::Text("CLM_NO")));
  EXPECT_EQ(io_.EstimateField(), Variant::Text(""));

  // The two sets differ in make, so the value read back tells which estimate answered.
  std::string first =
      EmsSetWriter(dir_.Sub("1"), "E1").Set(EmsTable::kVehicle, "V_MAKEDESC", "FORD").Write();
  std::string second =
      EmsSetWriter(dir_.Sub("2"), "E2").Set(EmsTable::kVehicle, "V_MAKEDESC", "OPEL").Write();
  ASSERT_TRUE(io_.ManualSelectEMS(Variant::Text(first)));
  ASSERT_TRUE(io_.ManualSelectEMS(Variant::Text(second)));

  // A lower-case request still finds the field, and the value keeps its full width of 20.
  EXPECT_TRUE(io_.Get_Estimate_Field(Variant::Text("v_makedesc")));
  EXPECT_EQ(io_.EstimateField(), Variant::Text("FORD" + std::string(16, ' ')));
  // The date and the flag live in the envelope, the make in the vehicle table, so one lookup
  // covers several tables and keeps each value's type.
  EXPECT_TRUE(io_.Get_Estimate_Field(Variant::Text("CREATE_DT")));
  EXPECT_EQ(io_.EstimateField(), Variant::DateOf(2004, 3, 15));
  EXPECT_EQ(io_.EstimateField().ToText(), "2004-03-15");
  EXPECT_TRUE(io_.Get_Estimate_Field(Variant::Text("STATUS")));
  EXPECT_EQ(io_.EstimateField(), Variant::Bool(true));
  // A failed lookup clears the value left by STATUS instead of leaving it to be read again.
  EXPECT_FALSE(io_.Get_Estimate_Field(Variant::Text("NO_SUCH")));
  EXPECT_EQ(io_.EstimateField(), Variant::Text(""));
}

}  // namespace
}  // namespace brisken::automation
