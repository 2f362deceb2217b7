// How a user reaches the agent on the workstation: a tray icon whose menu opens the setup dialog,
// the estimate picker and the photo picker, tells the version and quits. Where the desktop has no
// tray, a small window with the same commands stands in for it.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>
#include <memory>

namespace brisken::desktop {

class Agent;

// The program's icon, drawn so that it needs no image files.
QIcon AgentIcon();

class AgentMenu {
 public:
  explicit AgentMenu(Agent& agent);
  ~AgentMenu();

  // Shows the tray icon, or the stand-in window when there is no tray.
  void Show();
  // What a second agent's start does: the stand-in window raised, or the tray's menu opened where
  // the pointer is, with a notice that the agent was already running.
  void BringForward();
  QMenu& menu() { return menu_; }
  // The stand-in window once shown, else nullptr.
  QWidget* window() const { return window_.get(); }

 private:
  // Quits, unless a transfer is running.
  void Quit();
  void ShowAbout();
  QWidget* MakeWindow();

  Agent& agent_;
  QMenu menu_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  std::unique_ptr<QWidget> window_;
};

}  // namespace brisken::desktop
