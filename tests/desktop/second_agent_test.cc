// A second desktop agent, run as the user would start it: started the ordinary way it hands over
// to the first and leaves; started on a port of its own it runs beside the first and says so.
#include <QProcess>
#include <QTest>
#include <atomic>
#include <optional>
#include <thread>

#include "desktop/single_instance.h"
#include "tests/support/temp_dir.h"

using brisken::desktop::SingleInstance;

class SecondAgentTest : public QObject {
  Q_OBJECT

 private:
  // The agent with a home of its own, on the offscreen platform.
  void Start(QProcess& agent, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = QString::fromStdString(dir_.path());
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("BRISKEN_WINDIR"), home + QStringLiteral("/windows"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    agent.setProcessEnvironment(env);
    agent.start(QStringLiteral(BRISKEN_AGENT), args);
    QVERIFY(agent.waitForStarted());
  }

  static QByteArray WaitForLine(QProcess& agent, const QByteArray& text) {
    QByteArray seen;
    for (int i = 0; i < 200 && !seen.contains(text); ++i) {
      agent.waitForReadyRead(100);
      seen += agent.readAllStandardOutput() + agent.readAllStandardError();
    }
    return seen;
  }

  static void Stop(QProcess& agent) {
    agent.terminate();
    if (!agent.waitForFinished(10000)) agent.kill();
    agent.waitForFinished();
  }

  brisken::testing::TempDir dir_;

 private slots:
  void secondAgentHandsOverOrSaysItRunsBeside() {
    QProcess first;
    Start(first, {QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY(WaitForLine(first, "bridge: listening on port").contains("bridge: listening"));

    QProcess second;
    Start(second, {});
    const bool ended = second.waitForFinished(20000);
    const QByteArray said = second.readAllStandardOutput() + second.readAllStandardError();
    if (!ended) Stop(second);
    QVERIFY2(ended, "a second agent kept running beside the first");
    QCOMPARE(second.exitCode(), 0);
    QVERIFY2(said.contains("already running"), said.constData());

    QProcess beside;
    Start(beside, {QStringLiteral("--port"), QStringLiteral("0")});
    const QByteArray told = WaitForLine(beside, "Another Brisken agent is already running");
    QVERIFY2(told.contains("Another Brisken agent is already running"), told.constData());
    QCOMPARE(beside.state(), QProcess::Running);
    Stop(beside);
    Stop(first);
  }

  // The first agent answers with its port and runs its hand-over once per ordinary start.
  void firstAgentAnswersWithItsPort() {
    SingleInstance first(QStringLiteral("brisken-test-%1").arg(QCoreApplication::applicationPid()));
    int brought_forward = 0;
    QVERIFY(first.Listen([] { return uint16_t{4321}; }, [&] { ++brought_forward; }));
    SingleInstance later(QStringLiteral("brisken-test-%1").arg(QCoreApplication::applicationPid()));
    std::optional<uint16_t> port;
    std::atomic<bool> done = false;
    std::thread asker([&] {
      port = later.AskFirst(SingleInstance::Ask::kBringForward);
      done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    asker.join();
    QCOMPARE(port.value_or(0), uint16_t{4321});
    QTRY_COMPARE(brought_forward, 1);
    QVERIFY(!SingleInstance(QStringLiteral("brisken-test-none"))
                 .AskFirst(SingleInstance::Ask::kPortOnly, 500));
  }
};

QTEST_MAIN(SecondAgentTest)
#include "second_agent_test.moc"
