// The setup dialog as the agent opens it, over a real INI file: load, edit and save; the
// invalid-path question; the folder picker's choice and its cancel; the keyboard.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <memory>

#include "core/config/settings.h"
#include "core/window_names.h"
#include "desktop/agent.h"
#include "desktop/qt_text.h"
#include "platform/ini_file.h"
#include "tests/desktop/modal_answerer.h"
#include "tests/desktop/screenshot.h"
#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

using brisken::desktop::Agent;
using brisken::desktop::ShowText;
using brisken::testing::AnswerNextModal;
using brisken::testing::CheckWindowAsShown;
using brisken::testing::ClickButtonNamed;
namespace config = brisken::config;
namespace platform = brisken::platform;

// Drives a real Agent over a temporary home and checks both what the Setup window shows and what
// ends up in the INI file. init gives each test fresh folders, environment and agent; Put can seed
// the file before the window opens, Retype and ClickOn then act through key and mouse events, and
// Raw reads the file back. An answer to a modal box is registered before the click that raises the
// box, because the checks right after the click already read what the answer recorded.
class SetupDialogTest : public QObject {
  Q_OBJECT

 private:
  // The "<missing>" default tells an absent key from one that is present but empty, so a
  // comparison with "" also shows that the key is there.
  std::string Raw(const std::string& key) {
    return platform::GetPrivateProfileString(config::kSection, key, "<missing>", 255, ini_);
  }
  // A failed QVERIFY returns from this helper only: the test is marked as failed, but its body
  // runs on.
  void Put(const std::string& key, const std::string& value) {
    QVERIFY(platform::WritePrivateProfileString(config::kSection, key, value, ini_));
  }
  QString Folder(const char* name) { return ShowText(dir_->Sub(name)); }
  // Never returns null, so callers use the result directly. A child of that name but of another
  // class counts as missing too, and qFatal then ends the whole run.
  template <typename T>
  T* Control(const char* name) {
    T* control = dialog_->findChild<T*>(QString::fromLatin1(name));
    if (control == nullptr) qFatal("no control %s", name);
    return control;
  }
  // Opens the dialog the way PerformSetup does and waits until it has filled itself.
  void OpenLoaded() {
    // PerformSetup returns while the dialog is still open, so the window is looked up by name
    // afterwards.
    agent_->io().PerformSetup();
    dialog_ = agent_->windows().Window(brisken::kLocalSetup);
    QVERIFY(dialog_ != nullptr);
    // An enabled Save button is the sign that loading is over; the wait runs the event loop, which
    // the dialog needs to get there.
    QTRY_VERIFY(Control<QPushButton>("cmdSave")->isEnabled());
  }
  // Replaces the text by keystrokes, as setText would bypass the box's input handling. The old
  // text is deleted on its own, so typing starts from an empty box.
  void Retype(const char* box, const QString& text) {
    auto* edit = Control<QLineEdit>(box);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  void ClickOn(const char* button) {
    QTest::mouseClick(Control<QAbstractButton>(button), Qt::LeftButton);
  }

  std::unique_ptr<brisken::testing::TempDir> dir_;
  std::unique_ptr<brisken::testing::FakeEnv> env_;
  std::unique_ptr<Agent> agent_;
  std::string ini_;
  // Turns null by itself once the widget is destroyed, which lets the tests wait for the dialog to
  // be really gone.
  QPointer<QWidget> dialog_;

 private slots:
  void init() {
    dir_ = std::make_unique<brisken::testing::TempDir>();
    // "nowhere" is left out on purpose: the tests use it as the folder that does not exist.
    for (const char* sub : {"import/ccc", "import/mitchell", "estimates", "pdf", "shop/alpha"})
      std::filesystem::create_directories(dir_->Sub(sub));
    env_ = std::make_unique<brisken::testing::FakeEnv>(dir_->path());
    // The path comes from the same environment the agent gets, so Raw and Put work on the very
    // file the agent uses.
    ini_ = config::Settings::DefaultIniPath(env_.get());
    agent_ = std::make_unique<Agent>(env_.get(), ini_);
  }
  void cleanup() {
    // Reverse order of init: the agent was given a bare pointer to the environment, and the
    // environment was built on the folder.
    agent_.reset();
    env_.reset();
    dir_.reset();
  }

  void LoadEditAndSaveRoundTripThroughTheIniFile() {
    // Controls count from 0 and keys from 1, so cboFormat_0 belongs to EMSEstPlatform1. The last
    // format row departs from this: cboFormat_4 shows what EMSEstPlatform6 holds.
    Put("EMSEstPlatform1", "Xactimate");
    Put("EMSEstPlatform6", "Custom #1");
    Put("EMSImportPath1", dir_->Sub("import/ccc"));
    Put("ImageAcqMethod", "3");
    Put("PDFDriver", "1");
    Put("MIEDelivery", "/mie/in");

    // Opened by hand instead of through OpenLoaded, so the title is checked before the wait for
    // loading.
    agent_->io().PerformSetup();
    dialog_ = agent_->windows().Window(brisken::kLocalSetup);
    QVERIFY(dialog_ != nullptr);
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("Setup"));
    QTRY_VERIFY(Control<QPushButton>("cmdSave")->isEnabled());
    QVERIFY(Control<QPushButton>("cmdCancel")->isEnabled());
    // The stored "Xactimate" is not shown; the row falls back to "*not defined", and saving writes
    // that back over the old value.
    QCOMPARE(Control<QComboBox>("cboFormat_0")->currentText(), QStringLiteral("*not defined"));
    QCOMPARE(Control<QComboBox>("cboFormat_3")->count(), 4);
    QCOMPARE(Control<QComboBox>("cboFormat_4")->count(), 5);
    QCOMPARE(Control<QComboBox>("cboFormat_4")->currentText(), QStringLiteral("Custom #1"));
    QCOMPARE(Control<QLineEdit>("txtImportPath_0")->text(), Folder("import/ccc"));
    QCOMPARE(Control<QComboBox>("cboPDF")->currentText(), QStringLiteral("Win2PDF"));
    QVERIFY(!Control<QLineEdit>("txtMIEDelivery")->isVisible());
    QVERIFY(!Control<QLabel>("lblWorkfiles")->isVisible());
    QCOMPARE(Control<QLabel>("lblVersion")->text(), QStringLiteral("4.0.6"));

    auto* format = Control<QComboBox>("cboFormat_1");
    format->setFocus();
    QTest::keyClick(format, Qt::Key_Up);  // "*not defined" -> "EMS: Mitchell"
    // The blanks around the path must not reach the file: EMSImportPath2 is later compared with
    // the bare path.
    Retype("txtImportPath_1", "  " + Folder("import/mitchell") + "  ");
    Retype("txtExportPath_0", Folder("estimates"));
    Retype("txtPDFPath_0", Folder("pdf"));
    Control<QCheckBox>("chkMonitor")->setFocus();
    QTest::keyClick(Control<QCheckBox>("chkMonitor"), Qt::Key_Space);
    CheckWindowAsShown(dialog_, QStringLiteral("setup"));
    ClickOn("cmdSave");

    // The agent drops the window from its list before the click returns, while the widget is
    // destroyed later by the event loop. Hence one immediate check and one that waits.
    QVERIFY(!agent_->windows().IsWindowLoaded(brisken::kLocalSetup));
    QTRY_VERIFY(dialog_.isNull());
    QCOMPARE(Raw("EMSEstPlatform1"), std::string(config::kNotDefined));
    QCOMPARE(Raw("EMSEstPlatform2"), std::string("EMS: Mitchell"));
    QCOMPARE(Raw("EMSImportPath2"), dir_->Sub("import/mitchell"));
    QCOMPARE(Raw("EMSExportPath1"), dir_->Sub("estimates"));
    QCOMPARE(Raw("PDFSourcePath1"), dir_->Sub("pdf"));
    QCOMPARE(Raw("EMSEstPlatform6"), std::string("Custom #1"));
    QCOMPARE(Raw("EMSEstPlatform5"), std::string(config::kNotDefined));
    // Seeded as 3 but saved as 0, unlike PDFDriver, whose 1 comes back unchanged.
    QCOMPARE(Raw("ImageAcqMethod"), std::string("0"));
    QCOMPARE(Raw("PDFDriver"), std::string("1"));
    QCOMPARE(Raw("MonitorPDFPath"), std::string("1"));
    QCOMPARE(Raw("MIEDelivery"), std::string("/mie/in"));  // hidden row, saved as it was
  }

  void AMissingFolderAnsweredNoKeepsTheDialogOpenOnThatBox() {
    // Switched on before the dialog opens. The MIE controls, hidden in the round-trip test, must
    // now show, while the Workfiles box stays hidden.
    agent_->io().SetEnableMIE(true);
    OpenLoaded();
    QVERIFY(Control<QLineEdit>("txtMIEDelivery")->isVisible());
    QVERIFY(Control<QAbstractButton>("cmdMIERetrieval")->isVisible());
    QVERIFY(!Control<QLineEdit>("txtWorkfiles")->isVisible());
    Retype("txtExportPath_2", Folder("nowhere"));
    // Moves the focus away from the bad box, so that finding it there after the question proves
    // that the dialog put it back.
    Control<QLineEdit>("txtImportPath_0")->setFocus();

    QString title, text;
    AnswerNextModal([&](QWidget* box) {
      title = box->windowTitle();
      text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
      ClickButtonNamed(box, QStringLiteral("No"));
    });
    ClickOn("cmdSave");
    QCOMPARE(title, QStringLiteral("Invalid Path Detected"));
    QVERIFY2(text.contains(QStringLiteral("The following Export path you specified is not valid:")),
             qPrintable(text));
    QVERIFY(dialog_->isVisible());
    QTRY_COMPARE(dialog_->focusWidget(), Control<QLineEdit>("txtExportPath_2"));
    // Box 2 is stored under key 3; still empty, so the refused save did not write the bad path.
    QCOMPARE(Raw("EMSExportPath3"), std::string(""));

    // Escape is Cancel: the dialog closes and nothing is saved.
    QTest::keyClick(dialog_->focusWidget(), Qt::Key_Escape);
    QVERIFY(!agent_->windows().IsWindowLoaded(brisken::kLocalSetup));
    QCOMPARE(Raw("EMSExportPath3"), std::string(""));
  }

  void TheFolderPickerChoosesOrLeavesTheBoxAsItWas() {
    OpenLoaded();
    // The picker must open on the path without its blanks, and leaving it by Escape still trims
    // the box.
    Retype("txtImportPath_0", "  " + Folder("shop") + "  ");
    QString opened_on;
    AnswerNextModal([&](QWidget* picker) {
      QCOMPARE(picker->objectName(), QStringLiteral("frmSelDir"));
      QCOMPARE(picker->windowTitle(), QStringLiteral("Select Path"));
      opened_on = picker->findChild<QLabel*>(QStringLiteral("lblPath"))->text();
      CheckWindowAsShown(picker, QStringLiteral("folder-picker"));
      // Sent to the folder list and not to the picker itself, so the key has to work while the
      // list has the focus.
      QTest::keyClick(picker->findChild<QTreeWidget*>(QStringLiteral("Dir1")), Qt::Key_Escape);
    });
    ClickOn("cmdFind_0");
    QCOMPARE(opened_on, Folder("shop"));
    QCOMPARE(Control<QLineEdit>("txtImportPath_0")->text(), Folder("shop"));  // trimmed

    AnswerNextModal([&](QWidget* picker) {
      auto* list = picker->findChild<QTreeWidget*>(QStringLiteral("Dir1"));
      auto* label = picker->findChild<QLabel*>(QStringLiteral("lblPath"));
      // The search is recursive because "alpha" lies below "shop" in the tree. Checking for
      // exactly one match also makes alpha[0] valid.
      const QList<QTreeWidgetItem*> alpha =
          list->findItems(QStringLiteral("alpha"), Qt::MatchRecursive);
      QCOMPARE(alpha.size(), 1);
      // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to
      // the tree widget.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                        list->visualItemRect(alpha[0]).center());
      // The label may follow the click a little later, so Enter waits until the new folder has
      // been taken up.
      QTRY_COMPARE(label->text(), Folder("shop/alpha"));
      QTest::keyClick(list, Qt::Key_Return);  // Enter is OK
    });
    ClickOn("cmdFind_0");
    QCOMPARE(Control<QLineEdit>("txtImportPath_0")->text(), Folder("shop/alpha"));

    // A start folder that does not exist opens the picker on the program's folder.
    Retype("txtExportPath_4", Folder("nowhere"));
    AnswerNextModal([&](QWidget* picker) {
      opened_on = picker->findChild<QLabel*>(QStringLiteral("lblPath"))->text();
      ClickButtonNamed(picker, QStringLiteral("Cancel"));
    });
    ClickOn("cmdExFind_4");
    QCOMPARE(opened_on, QCoreApplication::applicationDirPath());
    QCOMPARE(Control<QLineEdit>("txtExportPath_4")->text(), Folder("nowhere"));
  }

  // The page's CleanUp closes Setup while its picker is open: both go, and nothing is written.
  void CleanUpWhileThePickerIsOpenClosesBoth() {
    OpenLoaded();
    QPointer<QWidget> picker;
    AnswerNextModal([&](QWidget* modal) {
      picker = modal;
      // Runs inside the picker's own modal loop, with the click on cmdFind_2 still unfinished
      // further up the stack.
      agent_->io().CleanUp();
    });
    ClickOn("cmdFind_2");
    QVERIFY(!agent_->windows().IsWindowLoaded(brisken::kLocalSetup));
    QTRY_VERIFY(dialog_.isNull());
    // Checked without a wait of its own: the picker must be destroyed by the time the dialog is.
    QVERIFY(picker.isNull());
    QCOMPARE(Raw("EMSImportPath3"), std::string(""));
  }
};

// Supplies main with a QApplication. The .moc include below is needed because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(SetupDialogTest)
#include "setup_dialog_test.moc"
