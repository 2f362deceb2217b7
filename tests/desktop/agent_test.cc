// The desktop agent as a page meets it: the browser door runs on the Qt program's own loop, the
// user is asked once about an unknown origin, the helper's one-second timer drives the page's
// heartbeat, and a post waiting on a server holds up no other page.
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <future>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bridge/bridge_settings.h"
#include "core/window_names.h"
#include "desktop/agent.h"
#include "desktop/agent_menu.h"
#include "desktop/origin_dialog.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/bridge/ws_client.h"
#include "tests/desktop/agent_sandbox.h"
#include "tests/desktop/modal_answerer.h"
#include "tests/desktop/screenshot.h"
#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

using brisken::desktop::Agent;
using brisken::desktop::OriginDialog;
using brisken::testing::AnswerNextModal;
using brisken::testing::ClickButtonNamed;
using brisken::testing::FakeEnv;
using brisken::testing::TempDir;
using brisken::testing::WsClient;
using nlohmann::json;

namespace {

constexpr char kOrigin[] = "https://claims.example.com";

// What the page saw: whether it got in, and the replies to its calls.
struct PageRun {
  bool upgraded = false;
  int close_code = 0;  // of a connection the agent closed
  std::vector<json> replies;
  bool heartbeat = false;
};

// Connects from origin and makes calls, off the GUI thread, as a browser would.
std::future<PageRun> RunPage(uint16_t port, std::string origin, std::vector<json> calls,
                             bool wait_for_heartbeat) {
  return std::async(std::launch::async, [=] {
    PageRun run;
    WsClient page;
    const WsClient::Handshake handshake = page.Connect(port, origin);
    run.upgraded = handshake.upgraded;
    if (!run.upgraded) return run;
    int id = 1;
    for (json call : calls) {
      call["id"] = id++;
      run.replies.push_back(page.Call(call).value_or(json()));
    }
    if (wait_for_heartbeat) {
      for (const json& event : page.events()) run.heartbeat |= event["event"] == "PublishInfo";
      while (!run.heartbeat) {
        auto message = page.Receive();
        if (!message) break;
        run.heartbeat = (*message)["event"] == "PublishInfo";
      }
    } else if (page.close_code() != 0 || page.WaitClosed()) {
      run.close_code = page.close_code();
    }
    return run;
  });
}

template <typename T>
bool Finished(const std::future<T>& run) {
  return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

class AgentTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<TempDir>();
    env_ = std::make_unique<FakeEnv>(dir_->path());
    agent_ = std::make_unique<Agent>(env_.get(), dir_->Sub("windows/ZamtLocal.ini"));
    std::string error;
    QVERIFY2(agent_->OpenBridge(0, &prompt_, &error), error.c_str());
  }
  void cleanup() {
    agent_.reset();
    env_.reset();
    dir_.reset();
  }

  void AnAllowedPageDrivesTheAgentAndHearsTheHeartbeat() {
    QString asked;
    AnswerNextModal([&](QWidget* modal) {
      asked = qobject_cast<QMessageBox*>(modal)->text();
      brisken::testing::CheckWindowAsShown(modal, QStringLiteral("origin-question"));
      ClickButtonNamed(modal, QStringLiteral("Always allow"));
    });
    auto page = RunPage(agent_->bridge_port(), kOrigin,
                        {{{"op", "create"}},
                         {{"op", "call"}, {"object", 1}, {"member", "Init"}},
                         {{"op", "call"}, {"object", 1}, {"member", "Version"}}},
                        true);
    QTRY_VERIFY_WITH_TIMEOUT(Finished(page), 30000);
    const PageRun run = page.get();
    QVERIFY(asked.contains(QLatin1String(kOrigin)));
    QVERIFY(run.upgraded);
    QCOMPARE(run.replies.size(), size_t(3));
    QVERIFY(run.replies[2]["result"] == "4.0.6");
    QVERIFY(run.heartbeat);
    // "Always allow" is kept in the settings: the next run of the agent does not ask.
    const auto settings = brisken::bridge::LoadBridgeSettings(agent_->state().settings.ini_path());
    QCOMPARE(settings.allowed_origins.size(), size_t(1));
  }

  void ADeniedPageIsTurnedAway() {
    AnswerNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    auto page = RunPage(agent_->bridge_port(), kOrigin, {{{"op", "create"}}}, false);
    QTRY_VERIFY_WITH_TIMEOUT(Finished(page), 30000);
    const PageRun run = page.get();
    QVERIFY(run.replies.at(0).is_null());  // no object was made
    QCOMPARE(run.close_code, 1008);        // policy violation: the origin was refused
  }

  void AQuestionWhosePageLeftIsWithdrawn() {
    // The page hears that the user is asked, then gives up and goes.
    auto page = std::async(std::launch::async, [port = agent_->bridge_port()] {
      WsClient client;
      if (!client.Connect(port, kOrigin).upgraded) return false;
      auto first = client.Receive();
      return first.has_value() && (*first)["event"] == "Asking";
    });
    bool left_open = false;
    QTimer::singleShot(30000, [&] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        left_open = true;
        QTest::keyClick(modal, Qt::Key_Escape);
      }
    });
    QTRY_VERIFY_WITH_TIMEOUT(Finished(page), 30000);
    QVERIFY(page.get());
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, 30000);
    QVERIFY(!left_open);
  }

  // Pages from one origin the user has not answered yet share one question: each hears that the
  // user is asked, and the one answer lets them all in.
  void PagesFromOneOriginShareOneQuestion() {
    std::atomic<int> told_asking{0};
    const auto page = [&told_asking, port = agent_->bridge_port()] {
      return std::async(std::launch::async, [&told_asking, port] {
        WsClient client;
        if (!client.Connect(port, kOrigin).upgraded) return false;
        const auto asking = client.Receive();
        if (!asking || (*asking)["event"] != "Asking") return false;
        ++told_asking;
        const auto ready = client.Receive();
        return ready && (*ready)["event"] == "Ready";
      });
    };
    auto first = page();
    auto second = page();
    // Runs inside the question's own event loop: counts the questions on screen and, once both
    // pages wait, answers what is shown.
    int most_questions = 0;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      int questions = 0;
      for (QWidget* window : QApplication::topLevelWidgets())
        questions += window->objectName() == QLatin1String("frmOrigin") && window->isVisible();
      most_questions = std::max(most_questions, questions);
      QWidget* modal = QApplication::activeModalWidget();
      if (told_asking == 2 && modal != nullptr && modal->isVisible())
        ClickButtonNamed(modal, QStringLiteral("Allow"));
    });
    watch.start();
    QTRY_VERIFY_WITH_TIMEOUT(Finished(first) && Finished(second), 30000);
    QCOMPARE(most_questions, 1);
    QVERIFY(first.get());
    QVERIFY(second.get());
  }

  // A page's upload posts off the GUI thread, whose loop also serves the door: while the post waits
  // on a server that never answers, another page still gets in and is served.
  void APostToASilentServerHoldsUpNoOtherPage() {
    qputenv("PELLAM_STEP_TIMEOUT_MS", "600000");  // the post ends only when the server goes
    brisken::testing::AgentSandbox sandbox;
    QVERIFY(sandbox.RegisterPoster());
    QVERIFY(brisken::bridge::RememberAllowedOrigin(sandbox.state().settings.ini_path(), kOrigin));
    std::string error;
    QVERIFY2(sandbox.agent().OpenBridge(0, nullptr, &error), error.c_str());
    const uint16_t port = sandbox.agent().bridge_port();
    uint16_t silent_port = 0;
    const int silent = brisken::testing::ListenOnLoopback(&silent_port);  // never answers
    QVERIFY(silent >= 0);

    // The page that uploads, and hears how its run ended.
    const json upload = {{"id", 2},
                         {"op", "call"},
                         {"object", 1},
                         {"member", "MoveFilesToServer"},
                         {"args", {"{A}", "{W}", "7", "127.0.0.1:" + std::to_string(silent_port)}}};
    auto posting = std::async(std::launch::async, [port, upload] {
      WsClient page;
      if (!page.Connect(port, kOrigin).upgraded || !page.Call({{"id", 1}, {"op", "create"}}))
        return std::string("not connected");
      const auto started = page.Call(upload);
      if (!started || (*started)["result"] != true) return std::string("not started");
      std::string status = "BUSY";
      while (status == "BUSY") {
        const auto message = page.Receive();
        if (!message) return std::string("no end heard");
        if ((*message)["event"] == "IOStatus") status = (*message)["args"][0];
      }
      return status;
    });
    // Off the GUI thread, as the silent server: once the post has connected, another page is
    // served, and then the server goes, which ends the post. A GUI thread held by the post leaves
    // that page without a reply; the server then goes after a minute all the same.
    auto other = std::async(std::launch::async, [port, silent] {
      pollfd waiting{silent, POLLIN, 0};
      if (poll(&waiting, 1, 60000) != 1) return std::string("no post came");
      const int held = accept(silent, nullptr, nullptr);
      auto served = std::async(std::launch::async, [port] {
        WsClient page;
        if (!page.Connect(port, kOrigin).upgraded) return std::string("not connected");
        const auto created = page.Call({{"id", 1}, {"op", "create"}});
        const auto reply = created ? page.Call({{"id", 2},
                                                {"op", "get"},
                                                {"object", (*created)["object"]},
                                                {"member", "Version"}})
                                   : std::nullopt;
        return reply ? (*reply)["result"].get<std::string>() : std::string("no reply");
      });
      const bool in_time = served.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
      close(held);
      close(silent);
      return in_time ? served.get() : std::string("no reply while the post waited");
    });
    // The failed post is reported in a box; the run ends once it is closed.
    AnswerNextModal([](QWidget* failure) { QTest::keyClick(failure, Qt::Key_Enter); }, 120000);
    QTRY_VERIFY_WITH_TIMEOUT(Finished(other) && Finished(posting), 120000);
    QCOMPARE(QString::fromStdString(other.get()), QStringLiteral("4.0.6"));
    QCOMPARE(QString::fromStdString(posting.get()), QStringLiteral("ERROR"));
  }

  void TheMenuOpensTheAgentsWindows_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("window");
    QTest::newRow("setup") << "actSetup" << brisken::kLocalSetup;
    QTest::newRow("estimates") << "actEstimates" << brisken::kEstimatePicker;
    QTest::newRow("photos") << "actPhotos" << brisken::kImagePicker;
  }
  void TheMenuOpensTheAgentsWindows() {
    QFETCH(QString, action);
    QFETCH(QString, window);
    brisken::desktop::AgentMenu menu(*agent_);
    auto* command = menu.menu().findChild<QAction*>(action);
    QVERIFY(command != nullptr);
    command->trigger();
    QVERIFY(agent_->windows().IsWindowLoaded(window.toStdString()));
    QCOMPARE(agent_->windows().Window(window.toStdString())->objectName(), window);
  }

 private:
  OriginDialog prompt_;
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<FakeEnv> env_;
  std::unique_ptr<Agent> agent_;
};

QTEST_MAIN(AgentTest)
#include "agent_test.moc"
