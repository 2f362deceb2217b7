// The transfer window over real uploads to the reference server: what it shows while the upload
// runs, Cancel and the close box during a post the server stalls, and its closing at the end.
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/automation/io.h"
#include "core/automation/window_requests.h"
#include "core/media/file_attach.h"
#include "core/transfer/off_thread_poster.h"
#include "core/transfer/transfer_engine.h"
#include "core/window_names.h"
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
using brisken::transfer::TransferEngine;

namespace {

// Uploads a real file to a DataupServer and observes the transfer window while the test waits in
// Qt's event loop. StartUpload seeds the server, starts the transfer and attaches probe_ to the
// engine; WaitForTheEnd then runs the loop until the window is destroyed. Whatever has to be seen
// during the upload is caught by callbacks and timers that fire inside that wait, and copied into
// locals, since the window no longer exists when the final comparisons run.
constexpr int kRunTimeoutMs = 120000;
// Compared with the engine's message to tell the file's step from the steps before and after it.
constexpr char kSecondStep[] = "Uploading Step 2 of 3";

// Hears the engine the window shows, to look at the window at the moments that matter.
class Probe : public brisken::ModelObserver {
 public:
  // May be empty; ValueChanged tests it before the call.
  std::function<void(std::string_view)> on_change;
  int close_refusals = 0;
  void ValueChanged(std::string_view name) override {
    // Counted apart from on_change, so a test gets the number without setting a callback.
    if (name == TransferEngine::kCloseRefusedValue) ++close_refusals;
    if (on_change) on_change(name);
  }
};

// Reads the first transaction without a check, so the server must already hold one.
std::string FirstTransactionState(const DataupServer& server) {
  return server.Dump()["transactions"][0]["state"].get<std::string>();
}

// Samples the middle row. The mask drops the alpha byte, leaving only the colour to compare; x
// must lie inside the image.
QRgb PixelAt(const QImage& image, int x) { return image.pixel(x, image.height() / 2) & 0xFFFFFF; }

}  // namespace

class TransferWindowTest : public QObject {
  Q_OBJECT

 private:
  // Seeds the assignment, attaches one file of 200 kB (several chunks) and starts the upload as a
  // page would; the window is then open and not yet activated.
  void StartUpload(DataupServer& server) {
    QVERIFY(server.running());
    // The same "{A}" is passed to MoveFilesToServer below, and the claim, policy and company given
    // here are the texts the window's labels must show later.
    QCOMPARE(server.RunCommand("seed-assignment", {"--guid", "{A}", "--claim", "CLM-7", "--policy",
                                                   "POL-9", "--company", "Acme Mutual"}),
             0);
    brisken::automation::IO& io = sandbox_->agent().io();  // opens the session the lists live in
    const std::string file =
        sandbox_->dir().WriteFile("estimate notes.txt", std::string(200000, 'n'));
    QVERIFY(brisken::media::AttachFileByName(brisken::automation::MediaDepsOf(sandbox_->state()),
                                             file, 200000));
    // Set before the upload starts, so the first BUSY report is caught. Each report becomes one
    // "status/message" entry.
    io.on_io_status = [this](const std::string& status, const std::string& message) {
      events_ << QString::fromStdString(status + "/" + message);
    };
    QVERIFY(io.MoveFilesToServer(Variant::Text("{A}"), Variant::Text("{W}"), Variant::Text("7"),
                                 Variant::Text(server.server_name())));
    window_ = sandbox_->agent().windows().Window(brisken::kTransferWindow);
    QVERIFY(window_ != nullptr);
    // A shared hold on the engine: it stays usable for the callbacks, and for removing the
    // observer, after the window has gone.
    engine_ = sandbox_->state().transfer.window;
    QVERIFY(engine_ != nullptr);
    engine_->notifier().AddObserver(&probe_);
  }
  // Gives null when the window is gone or has no such child, so a callback that can run at either
  // time has to check.
  template <typename T>
  T* Control(const char* name) {
    return window_ ? window_->findChild<T*>(QLatin1String(name)) : nullptr;
  }
  void WaitForTheEnd() {
    // The callbacks of the tests run within this wait.
    QTRY_VERIFY_WITH_TIMEOUT(window_.isNull(), kRunTimeoutMs);
    QVERIFY(!sandbox_->agent().windows().IsWindowLoaded(brisken::kTransferWindow));
  }

  std::unique_ptr<AgentSandbox> sandbox_;
  QPointer<QWidget> window_;
  std::shared_ptr<TransferEngine> engine_;
  Probe probe_;
  QStringList events_;

 private slots:
  void init() {
    sandbox_ = std::make_unique<AgentSandbox>();
    QVERIFY(sandbox_->RegisterPoster());
    events_.clear();
    // Drops the last test's callback, which refers to locals that no longer exist, and sets the
    // count back to 0.
    probe_ = Probe();
  }
  void cleanup() {
    // engine_ is null if StartUpload stopped early. The observer goes before the sandbox, so
    // nothing reported during the teardown can reach a callback whose locals are dead.
    if (engine_) engine_->notifier().RemoveObserver(&probe_);
    engine_.reset();
    sandbox_.reset();
  }

  void AnUploadShowsItsProgressEndsCompleteAndClosesTheWindow() {
    DataupServer server;
    StartUpload(server);
    QCOMPARE(window_->objectName(), QStringLiteral("frmIO"));
    QCOMPARE(window_->windowTitle(), QStringLiteral("Database I/O"));
    // isHidden asks whether the button itself was hidden, whatever the state of its window;
    // isVisible would also be false merely because the window is not shown yet.
    QVERIFY(Control<QPushButton>("cmdCancel")->isHidden());

    // The bar follows the engine's extent: blue up to it, the picture's own colour after it.
    bool mid_bar_checked = false, full_bar_checked = false;
    QString title, claim, policy, company;
    probe_.on_change = [&](std::string_view name) {
      if (name != TransferEngine::kPercentValue) return;
      auto* bar = Control<QWidget>("picStatus");
      const int extent = engine_->bar_extent();
      if (bar == nullptr || !bar->isVisible()) return;
      // grab draws the widget at once, so the picture matches the extent just read, without
      // waiting for a paint event.
      const QImage image = bar->grab().toImage();
      // With a bar 300 pixels wide and an extent of 40, the edge is at 120: pixel 117 must be blue
      // and pixel 123 must not.
      const int edge = image.width() * extent / 100;
      if (!mid_bar_checked && extent > 10 && extent < 90) {
        // Set before the comparisons, so they run for one extent only. A failed one leaves just
        // this callback, but still marks the test as failed.
        mid_bar_checked = true;
        QCOMPARE(PixelAt(image, edge - 3), QColor(0, 0, 255).rgb() & 0xFFFFFF);
        QVERIFY(PixelAt(image, edge + 3) != (QColor(0, 0, 255).rgb() & 0xFFFFFF));
        title = window_->windowTitle();
        claim = Control<QLabel>("lblClaimNumber")->text();
        policy = Control<QLabel>("lblPolicyNumber")->text();
        company = Control<QLabel>("lblInsCo")->text();
        QVERIFY(Control<QPushButton>("cmdCancel")->isVisible());
        QVERIFY(Control<QLabel>("lblClaimNumber")->isVisible());
      }
      if (extent == 100) {
        full_bar_checked = true;
        // At 100 the edge equals the width, one past the last column, so the sample is taken a
        // little inside: 291 of 300.
        QCOMPARE(PixelAt(image, image.width() * 97 / 100), QColor(0, 0, 255).rgb() & 0xFFFFFF);
      }
    };
    WaitForTheEnd();
    // Without these two flags the test could pass with the bar never examined.
    QVERIFY(mid_bar_checked);
    QVERIFY(full_bar_checked);
    QCOMPARE(title, QStringLiteral("Save Collected Information"));
    QCOMPARE(claim, QStringLiteral("Claim #: CLM-7"));
    QCOMPARE(policy, QStringLiteral("Policy #: POL-9"));
    QCOMPARE(company, QStringLiteral("Insurance Co: Acme Mutual"));
    QCOMPARE(events_, (QStringList{QStringLiteral("BUSY/Save Collected Information"),
                                   QStringLiteral("COMPLETE/No Errors")}));
    QCOMPARE(FirstTransactionState(server), std::string("committed"));
  }

  void CancelDuringAStalledPostIsAskedAfterTheStepAndTheWindowStaysResponsive() {
    DataupServer server({"--fault", "WriteFile.asp:1:stall:4000"});
    StartUpload(server);
    // post_in_flight is reached through this concrete type; a null here means that another kind of
    // poster is in use.
    auto* poster = dynamic_cast<brisken::transfer::OffThreadPosterFactory*>(
        sandbox_->state().transfer.poster_factory);
    QVERIFY(poster != nullptr);

    // While the server stalls the file's first post, the GUI thread keeps firing this timer.
    int ticks_in_flight = 0, paints_in_flight = 0;
    bool acted = false, cancel_label_at_once = false, close_refused = false;
    QTimer ticker;
    ticker.setInterval(10);
    connect(&ticker, &QTimer::timeout, this, [&] {
      // Lets through only ticks that fall within the stalled file post, as other steps have posts
      // in flight too.
      if (!poster->post_in_flight() || window_.isNull() || engine_->message() != kSecondStep)
        return;
      // Counted before the acted test, so ticks after the first one show that the event loop kept
      // turning.
      ++ticks_in_flight;
      if (acted) return;
      // Set first, so the actions below happen once even if one of them lets the event loop run.
      acted = true;
      CheckWindowAsShown(window_, QStringLiteral("transfer"));
      auto* label = Control<QLabel>("lblCancel");
      QVERIFY(label->isHidden());
      QTest::keyClick(window_, Qt::Key_Escape);  // Escape is Cancel while Cancel shows
      cancel_label_at_once = label->isVisible();
      // close returns false when the window turns the request down; the window must also still be
      // on screen.
      close_refused = !window_->close() && window_->isVisible();
    });
    // A repaint of the window while the post is in flight.
    struct PaintCounter : QObject {
      std::function<void()> counted;
      // Returning false passes the event on, so the label still paints itself.
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) counted();
        return false;
      }
    } painted;
    painted.counted = [&] {
      if (poster->post_in_flight()) ++paints_in_flight;
    };
    // The label is hidden until Escape is pressed, so its first paint is one that the cancel
    // request caused.
    Control<QLabel>("lblCancel")->installEventFilter(&painted);

    QString question_title, question;
    // Given the long limit because the question comes only after the stalled step has ended.
    AnswerNextModal(
        [&](QWidget* modal) {
          question_title = modal->windowTitle();
          if (auto* text = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
            question = text->text();
          ClickButtonNamed(modal, QStringLiteral("Yes"));
        },
        kRunTimeoutMs);
    ticker.start();
    WaitForTheEnd();
    ticker.stop();

    QVERIFY(acted);
    QVERIFY(ticks_in_flight >= 2);
    QVERIFY(paints_in_flight >= 1);
    QVERIFY(cancel_label_at_once);
    QVERIFY(close_refused);
    // One attempt to close, one refusal reported by the engine.
    QCOMPARE(probe_.close_refusals, 1);
    QCOMPARE(question_title, QStringLiteral("Cancel Upload"));
    QCOMPARE(question, QStringLiteral("Are you sure?"));
    // A confirmed cancel is reported to the page as an error, and no COMPLETE follows it.
    QCOMPARE(events_, (QStringList{QStringLiteral("BUSY/Save Collected Information"),
                                   QStringLiteral("ERROR/Error Occurred")}));
    QVERIFY(FirstTransactionState(server) != "committed");
  }
};

QTEST_MAIN(TransferWindowTest)
#include "transfer_window_test.moc"
