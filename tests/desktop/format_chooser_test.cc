// The format chooser: narrowing a delivery to fewer locations over the transfer window, and every
// way of leaving it without an answer.
#include <sys/stat.h>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include "core/automation/io.h"
#include "core/ems/format_chooser.h"
#include "core/window_names.h"
#include "desktop/format_chooser_dialog.h"
#include "desktop/window_host.h"
#include "tests/desktop/agent_sandbox.h"
#include "tests/desktop/modal_answerer.h"
#include "tests/desktop/screenshot.h"
#include "tests/support/dataup_server.h"

using brisken::automation::Variant;
using brisken::testing::AgentSandbox;
using brisken::testing::AnswerNextModal;
using brisken::testing::CheckWindowAsShown;
using brisken::testing::ClickButtonNamed;
using brisken::testing::DataupServer;
using brisken::testing::ReadFileBytes;

// Each private slot is a test run by QTEST_MAIN, and a slot ending in _data supplies the rows for
// the test of the same name. The first test runs a whole delivery through the agent and its real
// window; the second drives a FormatChooser and its Qt host alone, with no server.
class FormatChooserTest : public QObject {
  Q_OBJECT

 private slots:
  // Sets up two import locations, unticks the first while the transfer waits on the dialog, and
  // then looks in both folders: only the one still ticked may have received files.
  void UncheckingALocationLeavesItOutOfTheDelivery() {
    AgentSandbox sandbox;
    QVERIFY(sandbox.RegisterPoster());
    DataupServer server;
    QVERIFY(server.running());
    const brisken::testing::TempDir& dir = sandbox.dir();
    QCOMPARE(server.RunCommand("seed-assignment",
                               {"--guid", "{A}", "--basename", "77", "--part",
                                "EMSEnvelope=" + dir.WriteFile("e", "env"), "--part",
                                "CCC201env=" + dir.WriteFile("c", "ccc env"), "--part",
                                "MIEassign=" + dir.WriteFile("m", "mie bytes")}),
             0);
    const std::string ccc = dir.Sub("ccc"), custom = dir.Sub("custom");
    ::mkdir(ccc.c_str(), 0700);
    ::mkdir(custom.c_str(), 0700);
    brisken::config::Settings& settings = sandbox.state().settings;
    // The digit at the end of a key pairs a path with its platform. Pair 1 is the ccc folder and
    // shows up as chkFormat_0, pair 2 is the custom folder and shows up as chkFormat_1.
    settings.WriteSetting("EMSImportPath1", ccc);
    settings.WriteSetting("EMSEstPlatform1", "EMS: CCC");
    settings.WriteSetting("EMSImportPath2", custom);
    settings.WriteSetting("EMSEstPlatform2", "Custom #1");
    settings.LoadSettings();

    QString title;
    QStringList captions;
    QString owner;
    // Armed before the delivery starts, because the dialog opens at some point during the
    // transfer. The limit is 120 seconds, not the default 20, to leave the transfer time to get
    // there. A QVERIFY that fails in the lambda records the failure but leaves only the lambda.
    AnswerNextModal(
        [&](QWidget* modal) {
          title = modal->windowTitle();
          // Without a parent the owner string stays empty, and the comparison with frmIO below
          // fails.
          if (modal->parentWidget() != nullptr) owner = modal->parentWidget()->objectName();
          for (int k = 0; k < 2; ++k) {
            auto* box = modal->findChild<QCheckBox*>(QStringLiteral("chkFormat_%1").arg(k));
            QVERIFY(box != nullptr);
            QVERIFY(box->isChecked());
            captions << box->text();
          }
          auto* first = modal->findChild<QCheckBox*>(QStringLiteral("chkFormat_0"));
          first->setFocus();
          // Space toggles the check box as a user at the keyboard would.
          QTest::keyClick(first, Qt::Key_Space);
          QVERIFY(!first->isChecked());
          CheckWindowAsShown(modal, QStringLiteral("formats"));
          QTest::keyClick(modal, Qt::Key_Return);  // OK is the default button
        },
        120000);
    brisken::automation::IO& io = sandbox.agent().io();
    // The call returns while the transfer window is still open, so results may be read only after
    // that window has gone.
    QVERIFY(io.DeliverAssignment(Variant::Text("{A}"), Variant::Text(server.server_name())));
    QPointer<QWidget> window = sandbox.agent().windows().Window(brisken::kTransferWindow);
    QVERIFY(window != nullptr);
    // Waiting here also runs the event loop, which the transfer, the dialog and the polling timer
    // need. The QPointer turns null when the window is deleted.
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 120000);

    QCOMPARE(title, QStringLiteral("Select Assignment Format(s)"));
    QCOMPARE(captions, (QStringList{QStringLiteral("EMS: CCC"), QStringLiteral("Custom #1")}));
    QCOMPARE(owner, QStringLiteral("frmIO"));
    QCOMPARE(io.LastIOStatusID(), std::string("COMPLETE"));
    // The file is named after the seeded basename, 77, and holds the bytes of the MIEassign part.
    QCOMPARE(ReadFileBytes(custom + "/77.mie"), std::string("mie bytes"));
    // Hidden files are listed too, so a leftover dot file would also count as a delivery.
    QCOMPARE(QDir(QString::fromStdString(ccc)).entryList(QDir::Files | QDir::Hidden),
             QStringList());
  }

  void LeavingWithoutAnAnswerEmptiesTheSelection_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel button") << "cancel";
    QTest::newRow("escape") << "escape";
    QTest::newRow("close box") << "close";
    QTest::newRow("ok with nothing checked") << "ok none";
    QTest::newRow("closed by name (the page's CleanUp)") << "by name";
  }
  // Runs once for each row, and each way out must end the same: window unregistered, chooser
  // closed, selection empty.
  void LeavingWithoutAnAnswerEmptiesTheSelection() {
    QFETCH(QString, how);
    brisken::config::SettingsRecord settings;
    settings.delivery_format[1] = "EMS: Mitchell";
    settings.delivery_format[3] = "EMS: CCC";
    // The Ys stand first and third, in line with entries 1 and 3 set above.
    brisken::ems::FormatChooser chooser(settings, "YNYNN");
    brisken::desktop::WindowHost windows;
    brisken::desktop::QtFormatChooserHost host(windows);
    AnswerNextModal([&](QWidget* modal) {
      if (how == "cancel") {
        ClickButtonNamed(modal, QStringLiteral("Cancel"));
      } else if (how == "escape") {
        QTest::keyClick(modal, Qt::Key_Escape);
      } else if (how == "close") {
        modal->close();
      } else if (how == "by name") {
        QVERIFY(windows.IsWindowLoaded(brisken::kFormatChooser));
        // Closes the dialog by its registered name from inside its own modal loop, which must then
        // end just as it does for a click.
        windows.CloseWindow(brisken::kFormatChooser);
      } else {
        for (QCheckBox* box : modal->findChildren<QCheckBox*>()) box->setChecked(false);
        ClickButtonNamed(modal, QStringLiteral("OK"));
      }
    });
    // Blocks until the dialog is gone, so the checks below need no waiting.
    host.ShowModal(chooser);
    QVERIFY(!windows.IsWindowLoaded(brisken::kFormatChooser));
    QVERIFY(chooser.closed());
    QCOMPARE(chooser.selection(), std::string());
  }
};

QTEST_MAIN(FormatChooserTest)
#include "format_chooser_test.moc"
