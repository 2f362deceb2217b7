// brisken: the desktop agent. It sits in the tray, opens its windows when the user or a page asks,
// and lets allowed pages drive it through the browser door on loopback.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <iostream>

#include "bridge/bridge_settings.h"
#include "core/automation/io.h"
#include "core/config/settings.h"
#include "core/transfer/poster_setup.h"
#include "desktop/agent.h"
#include "desktop/agent_menu.h"
#include "desktop/origin_dialog.h"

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

  // Transfers need the HTTP poster; an installation without a registration gets the one beside us.
  transfer::EnsurePoster("brisken", std::cerr);
  platform::Env* env = platform::Env::Default();
  desktop::OriginDialog origin_prompt;  // outlives the agent's bridge, which asks it
  desktop::Agent agent(env, config::Settings::DefaultIniPath(env));
  if (!parser.isSet(no_bridge)) {
    uint16_t port = bridge::LoadBridgeSettings(agent.state().settings.ini_path()).port;
    if (parser.isSet(port_option)) {
      bool ok = false;
      const uint value = parser.value(port_option).toUInt(&ok);
      if (!ok || value > 65535) {
        std::fprintf(stderr, "brisken: bad port '%s'\n", qPrintable(parser.value(port_option)));
        return 2;
      }
      port = static_cast<uint16_t>(value);
    }
    std::string error;
    if (agent.OpenBridge(port, &origin_prompt, &error)) {
      std::printf("bridge: listening on port %u\n", agent.bridge_port());
      std::fflush(stdout);
    } else {
      std::fprintf(stderr, "brisken: pages cannot reach the agent: %s\n", error.c_str());
    }
  }

  desktop::AgentMenu menu(agent);
  menu.Show();
  return QApplication::exec();
}
