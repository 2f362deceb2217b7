// brisken: the desktop agent. It sits in the tray, opens its windows when the user or a page asks,
// and lets allowed pages drive it through the browser door on loopback.
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <cstdio>
#include <iostream>
#include <memory>

#include "bridge/bridge_settings.h"
#include "core/automation/io.h"
#include "core/config/settings.h"
#include "core/transfer/poster_setup.h"
#include "desktop/agent.h"
#include "desktop/agent_menu.h"
#include "desktop/origin_dialog.h"
#include "desktop/single_instance.h"

int main(int argc, char** argv) {
  using namespace brisken;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Brisken"));
  QApplication::setApplicationVersion(QString::fromLatin1(automation::kVersionText));
  QApplication::setQuitOnLastWindowClosed(false);

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("The Brisken desktop agent."));
  parser.addHelpOption();
  parser.addVersionOption();
  QCommandLineOption port_option(QStringLiteral("port"),
                                 QStringLiteral("Listen for pages on this loopback port."),
                                 QStringLiteral("N"));
  QCommandLineOption no_bridge(QStringLiteral("no-bridge"),
                               QStringLiteral("Do not listen for pages (windows only)."));
  parser.addOption(port_option);
  parser.addOption(no_bridge);
  parser.process(app);

  platform::Env* env = platform::Env::Default();
  const std::string ini_path = config::Settings::DefaultIniPath(env);
  const bool own_port = parser.isSet(port_option);
  uint16_t port = bridge::LoadBridgeSettings(ini_path).port;
  if (own_port) {
    bool ok = false;
    const uint value = parser.value(port_option).toUInt(&ok);
    if (!ok || value > 65535) {
      std::fprintf(stderr, "brisken: bad port '%s'\n", qPrintable(parser.value(port_option)));
      return 2;
    }
    port = static_cast<uint16_t>(value);
  }

  // A second agent hands over to the first and leaves, unless it was started on a port of its own:
  // then it runs beside the first and says so.
  desktop::SingleInstance instance(desktop::SingleInstance::DefaultName());
  std::optional<uint16_t> first = instance.AskFirst(desktop::SingleInstance::Ask::kPortOnly);
  if (first && (!own_port || *first == port)) {
    first = instance.AskFirst(desktop::SingleInstance::Ask::kBringForward);
    std::printf(
        "brisken: already running (pages reach it on port %u); its menu was brought "
        "forward\n",
        first.value_or(0));
    return 0;
  }

  // Transfers need the HTTP poster; an installation without a registration gets the one beside us.
  transfer::EnsurePoster("brisken", std::cerr);
  desktop::OriginDialog origin_prompt;  // outlives the agent's bridge, which asks it
  desktop::Agent agent(env, ini_path);
  // Listen before saying the bridge listens: a second agent started from then on finds this one.
  // Its questions are answered on the event loop, once the bridge and the menu are there.
  std::unique_ptr<desktop::AgentMenu> menu;
  if (!first) {
    instance.Listen([&agent] { return agent.bridge_port(); },
                    [&menu] {
                      if (menu) menu->BringForward();
                    });
  }
  QString notice;
  if (!parser.isSet(no_bridge)) {
    std::string error;
    if (agent.OpenBridge(port, &origin_prompt, &error)) {
      std::printf("bridge: listening on port %u\n", agent.bridge_port());
      std::fflush(stdout);
      if (first) {
        notice = QStringLiteral(
                     "Another Brisken agent is already running (pages reach it on port "
                     "%1). This one was started on port %2 of its own.")
                     .arg(*first)
                     .arg(agent.bridge_port());
      }
    } else {
      notice = QStringLiteral("Web pages cannot reach this Brisken agent: %1")
                   .arg(QString::fromStdString(error));
    }
  }

  menu = std::make_unique<desktop::AgentMenu>(agent);
  menu->Show();
  if (!notice.isEmpty()) {
    std::fprintf(stderr, "brisken: %s\n", qPrintable(notice));
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Brisken"), notice);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
  }
  return QApplication::exec();
}
