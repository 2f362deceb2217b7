/*
 * Gives the user a way to the agent: a tray icon with a menu or, where the desktop has no tray, a
 * small window with the same commands as buttons. The actions are made once in the constructor,
 * and the buttons merely trigger them, so both forms behave alike. Setup, estimates and photos go
 * to the agent's own IO object, which the first of them to be chosen creates. Show has to run
 * before BringForward can do anything, since it decides which form exists.
 */
#include "desktop/agent_menu.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/transfer/transfer_engine.h"
#include "desktop/agent.h"

namespace brisken::desktop {

// Draws the icon at each size instead of scaling one picture, so the letter stays sharp. Corners
// and letter follow the size: at 16 pixels the letter's font is 12 pixels high, at 64 it is 48. A
// QApplication must exist, as pixmaps need one.
QIcon AgentIcon() {
  QIcon icon;
  for (int size : {16, 22, 32, 48, 64, 128}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1f, 0x5f, 0x8b));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(0, 0, size, size), size * 0.2, size * 0.2);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(size * 3 / 4);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("B"));
    icon.addPixmap(pixmap);
  }
  return icon;
}

AgentMenu::AgentMenu(Agent& agent) : agent_(agent) {
  menu_.setObjectName(QStringLiteral("agentMenu"));
  QAction* setup = menu_.addAction(QStringLiteral("&Setup..."));
  setup->setObjectName(QStringLiteral("actSetup"));
  QObject::connect(setup, &QAction::triggered, [this] { agent_.io().PerformSetup(); });
  QAction* estimates = menu_.addAction(QStringLiteral("&Estimates..."));
  estimates->setObjectName(QStringLiteral("actEstimates"));
  QObject::connect(estimates, &QAction::triggered, [this] { agent_.io().SelectEstimate(); });
  QAction* photos = menu_.addAction(QStringLiteral("&Photos..."));
  photos->setObjectName(QStringLiteral("actPhotos"));
  QObject::connect(photos, &QAction::triggered, [this] { agent_.io().SelectPhotos(); });
  menu_.addSeparator();
  QAction* about = menu_.addAction(QStringLiteral("&About"));
  about->setObjectName(QStringLiteral("actAbout"));
  QObject::connect(about, &QAction::triggered, [this] { ShowAbout(); });
  QAction* quit = menu_.addAction(QStringLiteral("&Quit"));
  quit->setObjectName(QStringLiteral("actQuit"));
  QObject::connect(quit, &QAction::triggered, [this] { Quit(); });
}

AgentMenu::~AgentMenu() = default;

// Makes either the tray icon or the window, so just one of tray_ and window_ is set afterwards.
// The choice is made at this call and is not looked at again if a tray appears later.
void AgentMenu::Show() {
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = std::make_unique<QSystemTrayIcon>(AgentIcon());
    tray_->setToolTip(QStringLiteral("Brisken"));
    // The tray icon does not take ownership of the menu, which stays a member and has to outlive
    // its use there.
    tray_->setContextMenu(&menu_);
    tray_->show();
    return;
  }
  window_.reset(MakeWindow());
  window_->show();
}

// Answers a request to show an agent that is already running: the window comes to the front, or
// the tray shows a notice and opens the menu at the mouse pointer. Before Show it does nothing.
void AgentMenu::BringForward() {
  if (window_) {
    window_->show();
    window_->raise();
    window_->activateWindow();
    return;
  }
  if (!tray_) return;
  tray_->showMessage(QStringLiteral("Brisken"), QStringLiteral("Brisken is already running."),
                     AgentIcon());
  menu_.popup(QCursor::pos());
}

void AgentMenu::Quit() {
  // Leaving in the middle of a transfer would cut a server transaction short.
  const auto& transfer = agent_.state().transfer.window;
  // A window that has finished but is still up for its closing pause does not hold up quitting.
  if (transfer && !transfer->finished()) {
    QMessageBox::information(window_.get(), QStringLiteral("Brisken"),
                             QStringLiteral("A transfer is still running. Quit once its window "
                                            "has closed."));
    return;
  }
  QApplication::quit();
}

void AgentMenu::ShowAbout() {
  QString text = QStringLiteral("Brisken %1\nThe desktop agent of the claims web application.")
                     .arg(QApplication::applicationVersion());
  // The port is named only while the bridge is open; otherwise bridge_port gives 0.
  if (agent_.bridge_open())
    text +=
        QStringLiteral("\n\nPages reach it on port %1 of this computer.").arg(agent_.bridge_port());
  QMessageBox::about(window_.get(), QStringLiteral("About Brisken"), text);
}

QWidget* AgentMenu::MakeWindow() {
  auto* window = new QWidget;
  window->setObjectName(QStringLiteral("frmAgent"));
  window->setWindowTitle(QStringLiteral("Brisken"));
  window->setWindowIcon(AgentIcon());
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(
      new QLabel(QStringLiteral("Brisken %1").arg(QApplication::applicationVersion()), window));
  for (QAction* action : menu_.actions()) {
    if (action->isSeparator()) continue;
    auto* button = new QPushButton(action->text(), window);
    // Swaps the first three letters of the action's name: actSetup gives cmdSetup. An action added
    // to the menu therefore needs a name with a three-letter prefix.
    button->setObjectName(action->objectName().replace(0, 3, QStringLiteral("cmd")));
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    layout->addWidget(button);
  }
  return window;
}

}  // namespace brisken::desktop
