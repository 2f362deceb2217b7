// The program's message boxes and its window registry as real Qt windows.
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "desktop/message_boxes.h"
#include "desktop/window_host.h"
#include "tests/desktop/modal_answerer.h"
#include "tests/desktop/screenshot.h"
#include "tests/support/temp_dir.h"

using brisken::desktop::FileDialogFilter;
using brisken::desktop::ShowMessageBox;
using brisken::desktop::WindowHost;
using brisken::platform::MessageBox;
using brisken::platform::MsgAnswer;
using brisken::platform::MsgButtons;
using brisken::platform::MsgIcon;
using brisken::testing::AnswerNextModal;
using brisken::testing::ClickButtonNamed;

// The tests open real windows and answer them from a timer, since a modal call does not return
// until its dialog closes. What a dialog shows is therefore copied into locals inside the answer
// and compared after the call.
class MessageBoxesTest : public QObject {
  Q_OBJECT

 private slots:
  // Checks how a MessageBox record is turned into a QMessageBox, and how the clicked button comes
  // back as an answer.
  void ShowsTitleTextIconAndButtons() {
    MessageBox box{"The following Import path you specified is not valid:\r\n\r\n  Path: /nope",
                   "Invalid Path Detected", MsgButtons::kYesNo, MsgIcon::kExclamation, false};
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    AnswerNextModal([&](QWidget* modal) {
      auto* shown = qobject_cast<QMessageBox*>(modal);
      QVERIFY(shown != nullptr);
      brisken::testing::CheckWindowAsShown(shown, QStringLiteral("message-box"));
      title = shown->windowTitle();
      text = shown->text();
      icon = shown->icon();
      // The ampersand that marks a mnemonic is dropped, so "&Yes" is compared as "Yes".
      for (QAbstractButton* b : shown->buttons()) buttons << b->text().remove(QLatin1Char('&'));
      ClickButtonNamed(shown, QStringLiteral("No"));
    });
    QCOMPARE(ShowMessageBox(nullptr, box), MsgAnswer::kNo);
    QCOMPARE(title, QStringLiteral("Invalid Path Detected"));
    // Each CR LF pair of the input has become a single LF.
    QCOMPARE(text, QStringLiteral(
                       "The following Import path you specified is not valid:\n\n  Path: /nope"));
    QCOMPARE(icon, QMessageBox::Warning);
    // The order of the buttons depends on the platform's style, so they are sorted before
    // comparing.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("No"), QStringLiteral("Yes")}));
  }

  // Pairs each button set with the answer Escape must give. The enums travel through the table as
  // int, which needs no metatype declaration, and the buttons are cast back in the test.
  void EscapeGivesTheSafeAnswer_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("answer");
    QTest::newRow("ok") << int(MsgButtons::kOk) << int(MsgAnswer::kOk);
    QTest::newRow("ok cancel") << int(MsgButtons::kOkCancel) << int(MsgAnswer::kCancel);
    QTest::newRow("yes no") << int(MsgButtons::kYesNo) << int(MsgAnswer::kNo);
    // Here Escape means No, although the box has a Cancel button as well.
    QTest::newRow("yes no cancel") << int(MsgButtons::kYesNoCancel) << int(MsgAnswer::kNo);
    QTest::newRow("retry cancel") << int(MsgButtons::kRetryCancel) << int(MsgAnswer::kCancel);
  }
  void EscapeGivesTheSafeAnswer() {
    QFETCH(int, buttons);
    QFETCH(int, answer);
    MessageBox box{"Are you sure?", "Cancel Upload", static_cast<MsgButtons>(buttons),
                   MsgIcon::kQuestion, true};
    bool on_top = false;
    AnswerNextModal([&](QWidget* modal) {
      // Read while the box is open. The true at the end of the record must show up as the
      // stay-on-top flag.
      on_top = modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
      QTest::keyClick(modal, Qt::Key_Escape);
    });
    QCOMPARE(int(ShowMessageBox(nullptr, box)), answer);
    QVERIFY(on_top);
  }

  // The input alternates descriptions and patterns, separated by bars. "Documents|*.pdf;*.xdf" is
  // one pair: the semicolon becomes a space and the patterns go in brackets, giving "Documents
  // (*.pdf *.xdf)". Several pairs are joined with two semicolons, the form QFileDialog expects,
  // and an empty filter gives an empty string.
  void FileFiltersBecomeNameFilters() {
    QCOMPARE(FileDialogFilter("Pictures (JPG)|*.jpg|All Files|*.*"),
             QStringLiteral("Pictures (JPG) (*.jpg);;All Files (*.*)"));
    QCOMPARE(FileDialogFilter("Documents|*.pdf;*.xdf"), QStringLiteral("Documents (*.pdf *.xdf)"));
    QCOMPARE(FileDialogFilter(""), QString());
  }

  // Opens the dialog twice: once to choose a file, once to leave with Escape.
  void TheOpenFileDialogOffersTheFilterAndGivesThePath() {
    brisken::testing::TempDir dir;
    const std::string photo = dir.WriteFile("front.jpg", "jpeg bytes");
    WindowHost host;
    QStringList filters;
    QString title;
    AnswerNextModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      QVERIFY(dialog != nullptr);
      brisken::testing::CheckWindowAsShown(dialog, QStringLiteral("open-file"));
      title = dialog->windowTitle();
      filters = dialog->nameFilters();
      // The directory is set first, because the file is then selected by its bare name.
      dialog->setDirectory(QString::fromStdString(dir.path()));
      dialog->selectFile(QStringLiteral("front.jpg"));
      QTest::keyClick(dialog, Qt::Key_Return);
    });
    // The answer must be the full path, not just the name that was selected.
    QCOMPARE(host.AskOpenFile("Select File", "Pictures|*.jpg;*.jpeg|All Files|*.*"), photo);
    QCOMPARE(title, QStringLiteral("Select File"));
    QCOMPARE(filters, (QStringList{QStringLiteral("Pictures (*.jpg *.jpeg)"),
                                   QStringLiteral("All Files (*.*)")}));

    AnswerNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    // Cancelling gives an empty string, so a caller can tell it from a chosen path.
    QCOMPARE(host.AskOpenFile("Select File", "All Files|*.*"), std::string());
  }

  // Follows one name through the registry: opened, opened again, closed by name, reopened, and
  // closed by the user.
  void WindowsOpenOnceAndCloseByName() {
    WindowHost host;
    int made = 0;
    // The registry calls this factory when it needs a new window, so the counter tells a fresh
    // window from one that is reused.
    host.Register("frmTest", [&made]() -> QWidget* {
      ++made;
      auto* window = new QLabel(QStringLiteral("test"));
      window->setObjectName(QStringLiteral("frmTest"));
      return window;
    });
    QVERIFY(!host.IsWindowLoaded("frmTest"));
    host.OpenWindow("frmTest");
    host.OpenWindow("frmTest");  // a second open only brings it to the front
    QCOMPARE(made, 1);
    QVERIFY(host.IsWindowLoaded("frmTest"));
    QPointer<QWidget> window = host.Window("frmTest");
    QVERIFY(window->isVisible());

    host.CloseWindow("frmTest");
    // The name is free and the window hidden as soon as CloseWindow returns, but the widget itself
    // is deleted later, from the event loop. That is why only the last check waits.
    QVERIFY(!host.IsWindowLoaded("frmTest"));
    QVERIFY(!window->isVisible());
    QTRY_VERIFY(window.isNull());

    host.OpenWindow("frmTest");
    // The closed window is not revived: opening the name again runs the factory a second time.
    QCOMPARE(made, 2);
    host.Window("frmTest")->close();  // the user closes it
    // When the window is closed directly and not through the host, the registry may learn of it
    // only once events have run, hence the wait.
    QTRY_VERIFY(!host.IsWindowLoaded("frmTest"));
    host.OpenWindow("frmUnknown");  // nothing registered: nothing happens
    QVERIFY(!host.IsWindowLoaded("frmUnknown"));
  }

  // The button is itself the window, and its click handler closes it. Deleting it on the spot
  // would destroy the object whose mouse event is still being handled, so deletion has to wait for
  // the event loop.
  void AWindowMayCloseItselfFromItsOwnHandler() {
    WindowHost host;
    host.Register("frmSelf", [&host]() -> QWidget* {
      auto* button = new QPushButton(QStringLiteral("Close me"));
      QObject::connect(button, &QPushButton::clicked, [&host] { host.CloseWindow("frmSelf"); });
      return button;
    });
    host.OpenWindow("frmSelf");
    QPointer<QWidget> window = host.Window("frmSelf");
    QTest::mouseClick(window, Qt::LeftButton);
    QVERIFY(!host.IsWindowLoaded("frmSelf"));
    QTRY_VERIFY(window.isNull());
  }
};

QTEST_MAIN(MessageBoxesTest)
#include "message_boxes_test.moc"
