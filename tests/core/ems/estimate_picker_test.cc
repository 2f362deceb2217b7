/*
 * Runs the estimate picker against real table files in a temporary folder, with a fake environment
 * and a scripted UI in place of the platform. The fixture tests write sets with chosen file times,
 * let the picker list them, then read cells, click the check column or attach, and check rows,
 * message boxes and recorded notices. Settings, hand-off values and attached estimates all sit in
 * one ProcessState, which the tests change before the Open that has to see the change.
 */
#include "core/ems/estimate_picker.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/automation/window_requests.h"
#include "tests/core/ems/support/ems_set_writer.h"
#include "tests/support/fake_env.h"
#include "tests/support/recording_observer.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_dir.h"

namespace brisken::ems {
namespace {

using testing::EmsSetWriter;
using testing::EmsTable;

constexpr std::time_t kBaseTime = 1100000000;

class EstimatePickerTest : public ::testing::Test {
 protected:
  EstimatePickerTest()
      : env_(dir_.path()),
        state_(&env_, &ui_, dir_.Sub("windows/ZamtLocal.ini")),
        picker_(automation::EstimatePickerDepsOf(state_)) {
    std::filesystem::create_directories(dir_.Sub("windows"));
    folder_ = dir_.Sub("ems");
    std::filesystem::create_directories(folder_);
    // Missing folders are skipped silently; blanks around a folder do not matter.
    state_.settings.WriteSetting("EMSExportPath1", dir_.Sub("no-such-folder"));
    state_.settings.WriteSetting("EMSExportPath2", "  " + folder_ + " ");
    state_.settings.WriteSetting("MIERetrieval", dir_.Sub("mie"));
  }

  EmsSetWriter Set(const std::string& base) { return EmsSetWriter(folder_, base); }
  void Open(EstimatePicker& picker) { picker.Open(automation::EstimatePickRequestOf(state_)); }
  // Rows count from 1, while candidates() is a plain zero-based list: row 1 is candidates()[0].
  std::string ClaimOf(int row) { return picker_.Candidate(row).claim_number; }

  // Members are built in this order: the environment and the state take paths from dir_, and
  // picker_ takes its dependencies from state_, so none may move ahead of what it uses.
  testing::TempDir dir_;
  testing::FakeEnv env_;
  testing::ScriptedUi ui_;
  ProcessState state_;
  EstimatePicker picker_;
  std::string folder_;
};

// The sets carry claims C0 to C129, one minute apart. Newest first, row 1 is C129 and row 120 is
// C10 (129 - 119), so the ten oldest fall off. The two skipped files are newer than all of them
// and must not use up any of the 120 places.
TEST_F(EstimatePickerTest, ListsTheNewest120EstimatesNewestFirst) {
  for (int i = 0; i < 130; ++i) {
    Set("E" + std::to_string(i))
        .upper_case(i % 2 == 0)
        .naming(i % 3 == 0 ? EmsSetWriter::Naming::kLettered : EmsSetWriter::Naming::kPlain)
        .Set(EmsTable::kAdmin1, "CLM_NO", "C" + std::to_string(i))
        .Write(kBaseTime + i * 60);
  }
  // The newest files are an assignment and a broken envelope: both are skipped.
  Set("ASSIGN").Set(EmsTable::kEnvelope, "TRANS_TYPE", "A").Write(kBaseTime + 99999);
  testing::WriteBytes(folder_ + "/BROKEN.env", "not a table", kBaseTime + 99998);
  Open(picker_);

  ASSERT_EQ(picker_.RowCount(), 120);
  // This has to run before the ClaimOf calls, because asking for a row's candidate reads its
  // details.
  for (const EstimateCandidate& c : picker_.candidates()) EXPECT_FALSE(c.details_loaded);
  EXPECT_EQ(ClaimOf(1), "C129");
  EXPECT_EQ(ClaimOf(2), "C128");
  EXPECT_EQ(ClaimOf(120), "C10");
  EXPECT_EQ(picker_.Candidate(1).file_date, kBaseTime + 129 * 60);
  EXPECT_EQ(picker_.Candidate(1).vin, "1FTRX18W1XKA12345");
  EXPECT_TRUE(ui_.wait_cursor == false);
}

// Windows orders names without regard to case; byte order would put every upper-case name first.
TEST_F(EstimatePickerTest, EqualTimesListByNameWithoutRegardToCase) {
  for (const char* base : {"b2", "A1", "c3", "D4"}) Set(base).Write(kBaseTime);
  std::vector<QuoteFile> files = FindAndSortQuoteFiles({folder_});
  std::vector<std::string> names;
  for (const QuoteFile& f : files) names.push_back(platform::BaseNameOf(f.path));
  EXPECT_EQ(names, (std::vector<std::string>{"A1.env", "b2.env", "c3.env", "D4.env"}));
}

TEST_F(EstimatePickerTest, DetailsAreReadOnlyWhenARowIsShown) {
  Set("E1").Write(kBaseTime);
  Set("E2").Write(kBaseTime + 1);
  Open(picker_);
  ASSERT_EQ(picker_.RowCount(), 2);
  // The returned cell is ignored: the call is made for its side effect, reading the details of row
  // 2 (E1, the older set).
  picker_.Cell(2, PickerColumn::kInsuranceCompany);
  EXPECT_FALSE(picker_.candidates()[0].details_loaded);
  EXPECT_TRUE(picker_.candidates()[1].details_loaded);
  // Removing the admin tables now shows when each row was read.
  std::filesystem::remove(folder_ + "/E2.ad1");
  std::filesystem::remove(folder_ + "/E1.ad1");
  EXPECT_EQ(picker_.Cell(2, PickerColumn::kClaimNumber).text, "CLM-1");  // read before the removal
  EXPECT_EQ(picker_.Cell(1, PickerColumn::kClaimNumber).text,
            "");  // read now: the table is gone, the row stays
  EXPECT_EQ(picker_.Cell(1, PickerColumn::kVehicle).text, "2004 FORD F150");
}

TEST_F(EstimatePickerTest, CellsShowTheCandidate) {
  // S1 is built from exceptions: a supplement, a lower-case system letter, a customer marked as
  // claimant by CUST_PR, and blank name parts. INSD_CO_NM is the fallback for an insured without a
  // name, so with a last name present its text must not appear.
  Set("S1")
      .Set(EmsTable::kEnvelope, "TRANS_TYPE", "S")
      .Set(EmsTable::kEnvelope, "EST_SYSTEM", "m")
      .Set(EmsTable::kAdmin1, "CUST_PR", "C")
      .Set(EmsTable::kAdmin1, "INSD_FN", "")
      .Set(EmsTable::kAdmin1, "OWNR_LN", "")
      .Set(EmsTable::kAdmin1, "INSD_CO_NM", "NOT USED")
      .Set(EmsTable::kVehicle, "V_MODEL_YR", "")
      .Set(EmsTable::kTotals, "N_TTL_AMT", "0.125")
      .Write(kBaseTime);
  Set("E1").Set(EmsTable::kTotals, "N_TTL_AMT", "").Write(kBaseTime - 1);
  Open(picker_);
  ASSERT_EQ(picker_.RowCount(), 2);
  EXPECT_TRUE(picker_.Cell(1, PickerColumn::kCheck).kind == PickerCell::Kind::kCheck &&
              !picker_.Cell(1, PickerColumn::kCheck).checked);
  EXPECT_EQ(picker_.Cell(1, PickerColumn::kDate).time, kBaseTime);
  EXPECT_EQ(picker_.Cell(1, PickerColumn::kSystem).integer, 3);
  EXPECT_EQ(picker_.Cell(1, PickerColumn::kInsuranceCompany).text, "ACME INS");
  EXPECT_EQ(picker_.Cell(1, PickerColumn::kAmount).amount, 0.12);  // 12.5 cents, halves to even
  // The blank year still leaves its separating blank here, while the summary record for the same
  // gap reads FORD F150 without it.
  EXPECT_EQ(picker_.Cell(1, PickerColumn::kVehicle).text, " FORD F150");
  EXPECT_EQ(picker_.Cell(1, PickerColumn::kUnused).kind, PickerCell::Kind::kEmpty);
  EXPECT_EQ(picker_.Cell(1, PickerColumn::kSupplement).integer, 1);
  EXPECT_EQ(picker_.Cell(1, PickerColumn::kInsured).text, "SMITH");
  EXPECT_EQ(picker_.Cell(1, PickerColumn::kOwner).text, "JANE");
  EXPECT_EQ(picker_.Cell(1, PickerColumn::kClaimant).text, "ROE, RICHARD");
  EXPECT_EQ(picker_.Cell(2, PickerColumn::kAmount).kind, PickerCell::Kind::kEmpty);  // blank total
  EXPECT_EQ(picker_.Cell(2, PickerColumn::kSupplement).integer, 0);
  EXPECT_EQ(picker_.Cell(2, PickerColumn::kClaimant).text, "");  // the customer is not the claimant
  EXPECT_EQ(picker_.Cell(3, PickerColumn::kInsuranceCompany).kind, PickerCell::Kind::kEmpty);
}

// A view follows the picker through its notices; events run only between consistent states.
TEST_F(EstimatePickerTest, NoticesOnLoadRefreshAndClick) {
  for (int i = 0; i < 3; ++i) Set("E" + std::to_string(i)).Write(kBaseTime + i);
  testing::RecordingObserver view(picker_.notifier(), env_);
  Open(picker_);
  // Take hands over the notices so far and starts a new list. In this sequence each pump follows
  // an end-reset, so events are handled only while the rows are whole; the final reset has no pump
  // after it.
  EXPECT_EQ(view.Take(),
            (std::vector<std::string>{"begin-reset", "end-reset", "pump",  // emptied
                                      "begin-reset", "end-reset", "pump",  // refresh: grid cleared
                                      "begin-reset", "end-reset",          // refresh: new rows
                                      "value mode"}));
  // Open leaves the details unread, so this read through a const picker still loads them. It sends
  // no notice: the list taken after Refresh holds the refresh alone.
  const EstimatePicker& shown = picker_;  // a view reads through a const model
  EXPECT_EQ(shown.Cell(1, PickerColumn::kClaimNumber).text, "CLM-1");

  picker_.Refresh();
  EXPECT_EQ(view.Take(), (std::vector<std::string>{"begin-reset", "end-reset", "pump",
                                                   "begin-reset", "end-reset"}));
  EXPECT_EQ(picker_.notifier().refused_pumps(), 0);
}

TEST_F(EstimatePickerTest, CheckBoxSelectsOneRowAtATime) {
  for (int i = 0; i < 3; ++i) Set("E" + std::to_string(i)).Write(kBaseTime + i);
  Open(picker_);
  testing::RecordingObserver view(picker_.notifier(), env_);
  picker_.ClickCell(2, PickerColumn::kInsuranceCompany);
  EXPECT_EQ(picker_.FindSelectedRow(), -1);
  picker_.ClickCell(2, PickerColumn::kCheck);
  EXPECT_EQ(picker_.FindSelectedRow(), 2);
  // Checking another row moves the selection in one click: a single pump, then a change for row 2,
  // which loses the check, and one for row 3.
  picker_.ClickCell(3, PickerColumn::kCheck);
  EXPECT_EQ(picker_.FindSelectedRow(), 3);
  EXPECT_FALSE(picker_.IsSelected(2));
  picker_.ClickCell(3, PickerColumn::kCheck);
  EXPECT_EQ(picker_.FindSelectedRow(), -1);
  EXPECT_EQ(view.Take(), (std::vector<std::string>{"pump", "rows 2-2",              // select 2
                                                   "pump", "rows 2-2", "rows 3-3",  // move to 3
                                                   "pump", "rows 3-3"}));           // clear 3
  // Three rows exist, so 0 and 4 are the nearest invalid rows; they change nothing and send
  // nothing, not even a pump.
  picker_.ClickCell(0, PickerColumn::kCheck);
  picker_.ClickCell(4, PickerColumn::kCheck);
  EXPECT_EQ(picker_.FindSelectedRow(), -1);
  EXPECT_TRUE(view.Take().empty());
}

TEST_F(EstimatePickerTest, AttachAddsTheSelectedEstimate) {
  std::string env = Set("E1").Set(EmsTable::kEnvelope, "EST_SYSTEM", "X").Write(kBaseTime);
  Open(picker_);
  EXPECT_EQ(picker_.attach_caption(), "&Attach Estimate");

  picker_.Attach();
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, "You must select an estimate.");
  EXPECT_EQ(ui_.boxes[0].title, "No estimate selected");
  EXPECT_EQ(ui_.boxes[0].icon, platform::MsgIcon::kInformation);
  EXPECT_FALSE(picker_.closed());

  picker_.ClickCell(1, PickerColumn::kCheck);
  picker_.Attach();
  ASSERT_EQ(state_.lists.Count(ListKind::kEstimates), 1);
  const EstimateSummary& r = state_.lists.Estimate(1);
  EXPECT_EQ(r.envelope_path, env);
  EXPECT_EQ(r.base_name, folder_ + "/E1");
  EXPECT_EQ(r.system_letter, " ");
  // The claim comes out trimmed, while the estimate id keeps its stored width of 38 (5 characters
  // and 33 blanks).
  EXPECT_EQ(r.claim_number, "CLM-1");
  EXPECT_EQ(r.estimate_id, "EST-1" + std::string(33, ' '));
  EXPECT_EQ(r.vehicle, "2004 FORD F150");
  EXPECT_EQ(r.mie_path, "");
  EXPECT_TRUE(r.files.empty());
  ASSERT_EQ(ui_.boxes.size(), 2u);
  EXPECT_EQ(ui_.boxes[1].text, "Estimate was attached!");
  EXPECT_EQ(ui_.boxes[1].title, "Notice");
  EXPECT_TRUE(picker_.closed());
}

TEST_F(EstimatePickerTest, SelectModeAndDollarClaimAttachSilently) {
  Set("E1").Write(kBaseTime);
  for (const char* claim : {"SELECT", "$$$"}) {
    state_.current_policy_claim = claim;
    EstimatePicker picker(automation::EstimatePickerDepsOf(state_));
    Open(picker);
    // Making one side a std::string compares the characters; two const char pointers would compare
    // addresses.
    EXPECT_EQ(picker.mode_text(), claim == std::string("SELECT") ? "Select" : "Attach");
    picker.ClickCell(1, PickerColumn::kCheck);
    picker.Attach();
    EXPECT_TRUE(picker.closed()) << claim;
  }
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_EQ(state_.lists.Count(ListKind::kEstimates), 2);
  state_.current_policy_claim = "SELECT";
  Open(picker_);
  EXPECT_EQ(picker_.attach_caption(), "Select Estimate");
}

TEST_F(EstimatePickerTest, MitchellEstimateNeedsItsMieFileWhenMieIsOn) {
  // The MIE file name is derived from this claim: 01-2345-678 loses its first group and the
  // remaining dash becomes an underscore, giving 2345_678.mie.
  Set("M1")
      .Set(EmsTable::kEnvelope, "EST_SYSTEM", "M")
      .Set(EmsTable::kAdmin1, "CLM_NO", "01-2345-678")
      .Write(kBaseTime);
  state_.enable_mie = true;
  Open(picker_);
  picker_.ClickCell(1, PickerColumn::kCheck);
  picker_.Attach();
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, "A corresponding MIE file could not be located. ");
  EXPECT_EQ(ui_.boxes[0].title, "Cannot Attach Estimate");
  EXPECT_EQ(ui_.boxes[0].icon, platform::MsgIcon::kCritical);
  EXPECT_EQ(state_.lists.Count(ListKind::kEstimates), 0);
  EXPECT_FALSE(picker_.closed());

  std::string mie = dir_.WriteFile("mie/2345_678.mie", "x");
  // No new click is needed: the failed attach kept row 1 selected, and the folder is searched
  // again on this attempt.
  picker_.Attach();
  ASSERT_EQ(state_.lists.Count(ListKind::kEstimates), 1);
  EXPECT_EQ(state_.lists.Estimate(1).mie_path, mie);
  EXPECT_EQ(state_.lists.Estimate(1).system_letter, "M");
}

TEST_F(EstimatePickerTest, AutomaticSelectionOffersTheExactMatch) {
  // Both sets carry the same claim, and their VINs differ only in letter case. The near match is
  // the newer one in row 1, so offering row 2 proves that the VIN is compared exactly.
  Set("E1").Set(EmsTable::kVehicle, "V_VIN", "1ftrx").Write(kBaseTime);
  Set("E2").Set(EmsTable::kVehicle, "V_VIN", "1FTRX").Write(kBaseTime - 60);
  state_.handoff.auto_select = true;
  state_.handoff.auto_select_claim = "CLM-1";
  state_.handoff.auto_select_vin = "1FTRX";
  Open(picker_);
  ASSERT_TRUE(picker_.auto_attach_pending());
  std::optional<AutoAttachOffer> offer = picker_.OnAutoAttachTimer();
  ASSERT_TRUE(offer);
  EXPECT_FALSE(picker_.auto_attach_pending());
  EXPECT_EQ(offer->row, 2);
  EXPECT_EQ(offer->company, "ACME INS");
  EXPECT_EQ(offer->claim_number, "CLM-1");
  EXPECT_EQ(offer->amount, "$1234.56");
  EXPECT_EQ(offer->vehicle, "2004 FORD F150");
  EXPECT_EQ(offer->estimate_date, FormatEstimateDate(kBaseTime - 60));
  // A refusal leaves the picker open and the offered row in place, since the later yes still
  // attaches E2.
  picker_.AnswerAutoAttach(false);
  EXPECT_FALSE(picker_.closed());
  picker_.AnswerAutoAttach(true);
  EXPECT_TRUE(picker_.closed());
  EXPECT_EQ(state_.lists.Estimate(1).envelope_path, folder_ + "/E2.env");

  state_.handoff.auto_select_vin = "1fTRX";  // differs only in letter case: no match
  EstimatePicker again(automation::EstimatePickerDepsOf(state_));
  Open(again);
  EXPECT_FALSE(again.auto_attach_pending());
  EXPECT_FALSE(again.OnAutoAttachTimer());
}

TEST(EstimatePickerFormats, DateAndAmount) {
  // The formatter works in local time, so the zone is pinned, and tzset makes the C library take
  // it up. The setting stays in force for later tests in the same process.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(FormatEstimateDate(1078479660), "Mar 5 2004 09:41 a");
  // Midnight is written as 12 with an a, not as 00. The next value is 13:00 plus 3600 seconds, so
  // 14:00 comes out as 02:00 p.
  EXPECT_EQ(FormatEstimateDate(1078444800), "Mar 5 2004 12:00 a");
  EXPECT_EQ(FormatEstimateDate(1078491600 + 3600), "Mar 5 2004 02:00 p");
  EXPECT_EQ(FormatAmount(123456), "$1234.56");
  EXPECT_EQ(FormatAmount(5), "$0.05");
  EXPECT_EQ(FormatAmount(-150), "$-1.50");
  EXPECT_EQ(FormatAmount(std::nullopt), "");
}

// The grid shows the letter of the system, the summary record stores it.
TEST(EstimatePickerFormats, SystemCodesAndLetters) {
  struct Case {
    const char* stored;
    int16_t code;
    const char* letter;
  };
  // One letter is accepted in either case and comes back in upper case. Unknown, empty or longer
  // text gives code 0, whose letter is a single blank, not an empty string.
  for (const Case& c : {Case{"a", 1, "A"}, Case{"C", 2, "C"}, Case{"m", 3, "M"}, Case{"P", 4, "P"},
                        Case{"X", 0, " "}, Case{"", 0, " "}, Case{"AC", 0, " "}}) {
    EXPECT_EQ(SystemCodeOf(c.stored), c.code) << c.stored;
    EXPECT_EQ(SystemLetterOf(c.code), c.letter) << c.stored;
  }
  EXPECT_EQ(SystemLetterOf(-1), " ");
  EXPECT_EQ(SystemLetterOf(5), " ");
}

}  // namespace
}  // namespace brisken::ems
