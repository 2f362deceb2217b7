// The estimate picker "EMS Estimates" and its confirmation as real windows, opened through the
// agent's IO object the way a page opens them, over estimate sets written to disk.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "core/automation/io.h"
#include "core/window_names.h"
#include "desktop/agent.h"
#include "desktop/estimate_picker_view.h"
#include "desktop/estimate_table_model.h"
#include "tests/core/ems/support/ems_set_writer.h"
#include "tests/desktop/modal_answerer.h"
#include "tests/desktop/screenshot.h"
#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

using brisken::ListKind;
using brisken::automation::Variant;
using brisken::desktop::Agent;
using brisken::desktop::EstimatePickerView;
using brisken::desktop::EstimateTableModel;
using brisken::testing::AnswerNextModal;
using brisken::testing::ClickButtonNamed;
using brisken::testing::EmsSetWriter;
using brisken::testing::EmsTable;

namespace {

constexpr std::time_t kBaseTime = 1100000000;  // Nov 9 2004 11:33:20 UTC

// Qt columns of the table.
constexpr int kCheckColumn = 0;
// Zero-based model columns, unlike the rows, which the helpers below count from 1.
constexpr int kClaimColumn = 4;
constexpr int kAmountColumn = 5;
constexpr int kSupplementColumn = 7;

// Where a user clicks to toggle the check box of a row (1-based).
QPoint CheckBoxOf(QTableView* grid, int row) {
  // Rebuilds the option a delegate would paint with, then asks the style where the check box goes.
  // Without HasCheckIndicator the style would reserve no room for one, and the click would miss.
  QStyleOptionViewItem option;
  option.initFrom(grid);
  option.rect = grid->visualRect(grid->model()->index(row - 1, kCheckColumn));
  option.features = QStyleOptionViewItem::HasCheckIndicator;
  return grid->style()
      ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, grid)
      .center();
}

}  // namespace

// Each test gets a fresh folder, environment and agent from init, writes its estimate sets, and
// then opens the picker through the IO object. The helpers take rows counted from 1 and read cells
// through the model, while clicks go to the real widgets. Results are checked in three places: the
// picker's own state, the form status and the agent's list of attached estimates.
class EstimatePickerViewTest : public QObject {
  Q_OBJECT

 private:
  // Estimate sets E0..E(count-1) with claims C0.., a minute apart, the last the newest.
  void WriteEstimates(int count) {
    // The index serves as the minute too, so a higher number is a newer set and is listed nearer
    // the top.
    for (int i = 0; i < count; ++i) Set("E" + std::to_string(i), "C" + std::to_string(i), i);
  }
  void Set(const std::string& base, const std::string& claim, int minutes) {
    // Every fourth minute (3, 7, ... 127) is marked "S", which the table shows as "Yes" in the
    // supplement column; the others are "E" and leave it blank.
    EmsSetWriter(folder_, base)
        .Set(EmsTable::kAdmin1, "CLM_NO", claim)
        .Set(EmsTable::kEnvelope, "TRANS_TYPE", minutes % 4 == 3 ? "S" : "E")
        .Write(kBaseTime + minutes * 60);
  }

  // Opens the picker as SelectEstimate does and waits until it shows its rows.
  EstimatePickerView* OpenPicker(int rows) {
    agent_->io().SelectEstimate();
    return Shown(rows);
  }
  // Returns null if the picker is not open or does not reach the row count before the wait times
  // out, so callers must check the result before using it.
  EstimatePickerView* Shown(int rows) {
    auto* view =
        qobject_cast<EstimatePickerView*>(agent_->windows().Window(brisken::kEstimatePicker));
    if (view == nullptr) return nullptr;
    if (!QTest::qWaitFor([&] { return view->table_model().rowCount() == rows; })) return nullptr;
    return view;
  }
  // Asks by form name and needs no view pointer, so it also works once the window has closed.
  QString Status() { return QString::fromStdString(agent_->io().GetFormStatus("EstimatePicker")); }
  int Attached() { return agent_->state().lists.Count(ListKind::kEstimates); }
  static Qt::CheckState CheckOf(EstimatePickerView* view, int row) {
    return view->table_model()
        .data(view->table_model().index(row - 1, kCheckColumn), Qt::CheckStateRole)
        .value<Qt::CheckState>();
  }
  static QString TextOf(EstimatePickerView* view, int row, int column) {
    return view->table_model().data(view->table_model().index(row - 1, column)).toString();
  }
  static void ClickCheckBox(EstimatePickerView* view, int row) {
    QTest::mouseClick(view->grid()->viewport(), Qt::LeftButton, {}, CheckBoxOf(view->grid(), row));
  }
  // Checks every later change of the table for the rules of Qt's item models.
  static void CheckModelRules(EstimatePickerView* view) {
    // The model is the tester's parent and deletes it. Failures are reported as failures of the
    // running test.
    new QAbstractItemModelTester(&view->table_model(),
                                 QAbstractItemModelTester::FailureReportingMode::QtTest,
                                 &view->table_model());
  }
  static QPushButton* ButtonOf(QWidget* window, const char* name) {
    return window->findChild<QPushButton*>(QString::fromLatin1(name));
  }

  // The agent holds a pointer to the environment, and both work inside the folder, hence this
  // order of members: destruction runs from the last to the first.
  std::unique_ptr<brisken::testing::TempDir> dir_;
  std::unique_ptr<brisken::testing::FakeEnv> env_;
  std::unique_ptr<Agent> agent_;
  std::string folder_;

 private slots:
  void initTestCase() {
    // The confirmation shows the estimate's time of day, and the expected text is in UTC. The zone
    // is fixed before the first agent exists, whatever the machine is set to.
    setenv("TZ", "UTC", 1);
    tzset();
  }

  void init() {
    dir_ = std::make_unique<brisken::testing::TempDir>();
    env_ = std::make_unique<brisken::testing::FakeEnv>(dir_->path());
    std::filesystem::create_directories(dir_->Sub("windows"));
    agent_ = std::make_unique<Agent>(env_.get(), dir_->Sub("windows/ZamtLocal.ini"));
    folder_ = dir_->Sub("ems");
    std::filesystem::create_directories(folder_);
    // Makes the test's folder the one the picker lists. It has to be written before a test opens
    // the picker.
    agent_->state().settings.WriteSetting("EMSExportPath1", folder_);
  }

  void cleanup() {
    // The reverse of init: the agent goes while its environment and folder still exist.
    agent_.reset();
    env_.reset();
    dir_.reset();
  }

  void ShowsThe120NewestChecksOneAndAttachesIt() {
    // Ten more than the picker shows. The newest is C129 in row 1, so row 120 is C10, and C0 to C9
    // drop out.
    WriteEstimates(130);
    EstimatePickerView* view = OpenPicker(120);
    QVERIFY(view != nullptr);
    QCOMPARE(Status(), QStringLiteral("LOADED"));
    QCOMPARE(view->windowTitle(), QStringLiteral("EMS Estimates"));
    // Only the rows painted have read their details.
    QTRY_VERIFY(view->picker().candidates().front().details_loaded);
    QVERIFY(!view->picker().candidates().back().details_loaded);
    CheckModelRules(view);
    QCOMPARE(TextOf(view, 1, kClaimColumn), QStringLiteral("C129"));
    QCOMPARE(TextOf(view, 2, kClaimColumn), QStringLiteral("C128"));
    QCOMPARE(TextOf(view, 120, kClaimColumn), QStringLiteral("C10"));
    QCOMPARE(TextOf(view, 1, kSupplementColumn), QString());
    QCOMPARE(TextOf(view, 3, kSupplementColumn), QStringLiteral("Yes"));  // minute 127: "S"
    // WriteEstimates sets no amount, so this is the one the set writer fills in by itself.
    // Formatting it with QLocale keeps the check independent of the machine's number format.
    QCOMPARE(TextOf(view, 1, kAmountColumn), QLocale().toString(1234.56, 'f', 2));

    ClickCheckBox(view, 3);
    QCOMPARE(CheckOf(view, 3), Qt::Checked);
    ClickCheckBox(view, 5);  // one row at a time
    QCOMPARE(CheckOf(view, 3), Qt::Unchecked);
    QCOMPARE(CheckOf(view, 5), Qt::Checked);
    ClickCheckBox(view, 5);  // again: no row checked
    QCOMPARE(CheckOf(view, 5), Qt::Unchecked);
    QCOMPARE(view->picker().FindSelectedRow(), -1);
    // Model row 1 is the second row on screen. The click lands on its claim number, away from the
    // check box.
    QTest::mouseClick(
        view->grid()->viewport(), Qt::LeftButton, {},
        view->grid()->visualRect(view->table_model().index(1, kClaimColumn)).center());
    QCOMPARE(view->picker().FindSelectedRow(), -1);  // only the check box selects

    ClickCheckBox(view, 2);
    QCOMPARE(CheckOf(view, 2), Qt::Checked);
    brisken::testing::CheckWindowAsShown(view, QStringLiteral("estimate-picker"));

    QString notice;
    // Prepared before the click below, because the notice is modal: the click does not return
    // until the box has been answered, and the text is compared right after it.
    AnswerNextModal([&](QWidget* box) {
      notice = box->windowTitle() + QLatin1Char('|') +
               box->findChild<QLabel*>("qt_msgbox_label")->text();
      ClickButtonNamed(box, QStringLiteral("OK"));
    });
    // Turns null when the window is deleted, which comes some time after it closes. The status is
    // therefore checked at once, but the deletion is waited for.
    QPointer<QWidget> window = view;
    QCOMPARE(ButtonOf(view, "cmdAttach")->text(), QStringLiteral("&Attach Estimate"));
    QTest::mouseClick(ButtonOf(view, "cmdAttach"), Qt::LeftButton);
    QCOMPARE(notice, QStringLiteral("Notice|Estimate was attached!"));
    QCOMPARE(Attached(), 1);
    // The list counts from 1. Row 2 was checked, and with C129 on top that is C128.
    QCOMPARE(agent_->state().lists.Estimate(1).claim_number, std::string("C128"));
    QCOMPARE(agent_->state().lists.Estimate(1).envelope_path, folder_ + "/E128.env");
    QCOMPARE(Status(), QStringLiteral("UNLOADED"));
    QTRY_VERIFY(window.isNull());
  }

  void RefreshListsAgainAndClearsTheCheck() {
    WriteEstimates(3);
    EstimatePickerView* view = OpenPicker(3);
    QVERIFY(view != nullptr);
    CheckModelRules(view);
    ClickCheckBox(view, 1);
    // Minute 10 is later than minutes 0 to 2, so this set takes row 1 and moves the checked
    // estimate down to row 2. Checking row 2 below shows that the mark did not move along with it.
    Set("NEW", "NEWEST", 10);
    QTest::mouseClick(ButtonOf(view, "cmdRefresh"), Qt::LeftButton);
    // Compared without waiting: the listing has to be complete when the click returns.
    QCOMPARE(view->table_model().rowCount(), 4);
    QCOMPARE(TextOf(view, 1, kClaimColumn), QStringLiteral("NEWEST"));
    QCOMPARE(view->picker().FindSelectedRow(), -1);
    QCOMPARE(CheckOf(view, 2), Qt::Unchecked);
    QCOMPARE(Status(), QStringLiteral("LOADED"));
  }

  void ClosingWithoutAttachingAddsNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel button") << QStringLiteral("cancel");
    QTest::newRow("escape key") << QStringLiteral("escape");
    QTest::newRow("close box") << QStringLiteral("close");
  }
  void ClosingWithoutAttachingAddsNothing() {
    QFETCH(QString, how);
    WriteEstimates(2);
    EstimatePickerView* view = OpenPicker(2);
    QVERIFY(view != nullptr);
    // A row is checked first, so the test shows that a selection alone attaches nothing, whichever
    // way the window is closed.
    ClickCheckBox(view, 1);
    QPointer<QWidget> window = view;
    if (how == QLatin1String("cancel"))
      QTest::mouseClick(ButtonOf(view, "cmdCancel"), Qt::LeftButton);
    if (how == QLatin1String("escape")) QTest::keyClick(view->grid(), Qt::Key_Escape);
    if (how == QLatin1String("close")) view->close();
    QCOMPARE(Status(), QStringLiteral("UNLOADED"));
    QTRY_VERIFY(window.isNull());
    QCOMPARE(Attached(), 0);
  }

  // Cancel pressed while the picker lists the folders and searches for the page's estimate: the
  // window stays until the picker is done, then goes.
  void CancelWhileListingClosesAfterTheListing() {
    WriteEstimates(3);
    QPointer<QWidget> window;
    int pumps = 0;
    bool alive_while_searching = false;
    // The hook runs each time the agent lets events through. The first call queues the click, the
    // second pump can deliver it, and the third call sees whether the window outlived it.
    env_->on_pump = [&] {
      ++pumps;
      if (pumps == 1) {
        // Delivered from the event queue at the next pump, as a user's click is.
        window = agent_->windows().Window(brisken::kEstimatePicker);
        QMetaObject::invokeMethod(ButtonOf(window, "cmdCancel"), "click", Qt::QueuedConnection);
      }
      if (pumps == 3) alive_while_searching = !window.isNull();
    };
    // No set has this claim, so the search finds nothing to confirm and no dialog has to be
    // answered here.
    agent_->io().AutoSelectEstimate(Variant::Text("NO SUCH CLAIM"), Variant::Text("VIN"));
    QTRY_VERIFY(pumps >= 3);  // opening, listing and searching each let events run
    QVERIFY(alive_while_searching);
    QCOMPARE(Status(), QStringLiteral("UNLOADED"));
    QTRY_VERIFY(window.isNull());
    QCOMPARE(Attached(), 0);
  }

  // From the keyboard alone: Space checks the current row, Enter presses the default button.
  void KeyboardChecksAndAttaches() {
    WriteEstimates(3);
    agent_->state().current_policy_claim = "$$$";  // attaches without the notice
    EstimatePickerView* view = OpenPicker(3);
    QVERIFY(view != nullptr);
    QTRY_VERIFY(view->grid()->hasFocus() || view->isActiveWindow());
    // Model row 1 is the second row. The list runs C2, C1, C0, so Space checks C1.
    view->grid()->setCurrentIndex(view->table_model().index(1, kCheckColumn));
    QTest::keyClick(view->grid(), Qt::Key_Space);
    QCOMPARE(CheckOf(view, 2), Qt::Checked);
    QTest::keyClick(view->grid(), Qt::Key_Return);
    QCOMPARE(Attached(), 1);
    QCOMPARE(agent_->state().lists.Estimate(1).claim_number, std::string("C1"));
    QCOMPARE(Status(), QStringLiteral("UNLOADED"));
  }

  void AutomaticMatchIsOfferedForConfirmation_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("ok attaches") << QStringLiteral("ok");
    QTest::newRow("cancel keeps the picker open") << QStringLiteral("cancel");
    QTest::newRow("the page closes the picker") << QStringLiteral("page");
  }
  void AutomaticMatchIsOfferedForConfirmation() {
    QFETCH(QString, answer);
    WriteEstimates(4);
    // Stamped 11:35:50, between E2 at 11:35:20 and E3 at 11:36:20. The match is thus not the
    // newest set and cannot be found by taking the top row.
    EmsSetWriter(folder_, "MATCH")
        .Set(EmsTable::kAdmin1, "CLM_NO", "CLM-X")
        .Set(EmsTable::kAdmin1, "INS_CO_NM", "HARBOR MUTUAL")
        .Set(EmsTable::kVehicle, "V_VIN", "VIN-X")
        .Set(EmsTable::kTotals, "N_TTL_AMT", "987.65")
        .Write(kBaseTime + 2 * 60 + 30);
    // With this value the picker's button is expected to read "Select Estimate" rather than
    // "&Attach Estimate", as the end of the cancel case checks.
    agent_->state().current_policy_claim = "SELECT";

    QStringList labels;
    QString caption;
    // Runs while the dialog is open, so it only collects texts; the comparisons follow once the
    // dialog has been dealt with.
    AnswerNextModal([&](QWidget* dialog) {
      caption = dialog->objectName() + QLatin1Char('|') + dialog->windowTitle();
      for (const char* name :
           {"lblInsCo", "lblClaimNumber", "lblEstDate", "lblAmount", "lblVehicle"})
        labels << dialog->findChild<QLabel*>(QString::fromLatin1(name))->text();
      for (const char* text :
           {"For Company:", "Claim #:", "Estimate Date:", "Amount:", "Vehicle:"}) {
        bool found = false;
        for (QLabel* label : dialog->findChildren<QLabel*>())
          found |= label->text() == QLatin1String(text);
        // A missing caption is added to the labels, so the comparison below fails and names it.
        if (!found) labels << QStringLiteral("missing caption %1").arg(QLatin1String(text));
      }
      brisken::testing::CheckWindowAsShown(dialog, QStringLiteral("attach-this-estimate"));
      if (answer == QLatin1String("page"))
        agent_->io().CleanUp();  // closes the program's windows by name
      else
        QTest::mouseClick(ButtonOf(dialog, answer == QLatin1String("ok") ? "cmdOK" : "cmdCancel"),
                          Qt::LeftButton);
    });
    agent_->io().AutoSelectEstimate(Variant::Text("CLM-X"), Variant::Text("VIN-X"));
    // The labels stay empty until the dialog has been seen, so this waits for the search to reach
    // its match.
    QTRY_VERIFY_WITH_TIMEOUT(!labels.isEmpty(), 20000);
    QCOMPARE(caption, QStringLiteral("frmAutoAtt|Attach This Estimate?"));
    // The time is cut to the minute. The vehicle text comes from the set writer's own values,
    // since MATCH sets only the VIN.
    QCOMPARE(labels, (QStringList{"HARBOR MUTUAL", "CLM-X", "Nov 9 2004 11:35 a", "$987.65",
                                  "2004 FORD F150"}));
    if (answer == QLatin1String("ok")) {
      QTRY_COMPARE(Status(), QStringLiteral("UNLOADED"));
      QCOMPARE(Attached(), 1);
      QCOMPARE(agent_->state().lists.Estimate(1).claim_number, std::string("CLM-X"));
      return;
    }
    // Closing by the page must take down the confirmation and the picker behind it, and attach
    // nothing.
    if (answer == QLatin1String("page")) {
      QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
      QTRY_VERIFY(agent_->windows().Window(brisken::kEstimatePicker) == nullptr);
      QCOMPARE(Status(), QStringLiteral("UNLOADED"));
      QCOMPARE(Attached(), 0);
      return;
    }
    // Cancel turns down only the offered match: the picker stays open with all five sets, the four
    // from WriteEstimates and MATCH, until its own Cancel is pressed.
    EstimatePickerView* view = Shown(5);
    QVERIFY(view != nullptr);
    QCOMPARE(ButtonOf(view, "cmdAttach")->text(), QStringLiteral("Select Estimate"));
    QCOMPARE(view->findChild<QLabel*>("lblMode")->text(), QStringLiteral("Select"));
    QCOMPARE(Status(), QStringLiteral("LOADED"));
    QCOMPARE(Attached(), 0);
    QTest::mouseClick(ButtonOf(view, "cmdCancel"), Qt::LeftButton);
    QCOMPARE(Status(), QStringLiteral("UNLOADED"));
    QCOMPARE(Attached(), 0);
  }
};

QTEST_MAIN(EstimatePickerViewTest)
#include "estimate_picker_test.moc"
