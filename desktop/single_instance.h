// One desktop agent per user. The first agent listens on a local socket named for the user; a
// second one started the ordinary way asks it to bring its menu forward and leaves, so that a
// click on the launcher never leaves an agent running without its door.
#pragma once

#include <QLocalServer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace brisken::desktop {

class SingleInstance {
 public:
  // name: the local socket's name; DefaultName() gives the user's own.
  explicit SingleInstance(QString name) : name_(std::move(name)) {}

  // "brisken-agent-" and a hash of the user's home folder: one name per user and home.
  static QString DefaultName();

  enum class Ask { kBringForward, kPortOnly };
  // Asks a running first agent; its bridge port (0 when it has no door) when one answered,
  // nullopt when none runs. Blocks for at most timeout_ms; safe off the GUI thread.
  std::optional<uint16_t> AskFirst(Ask ask, int timeout_ms = 2000) const;

  // Becomes the first agent: later ones get port() as the answer, and on_bring_forward runs (on
  // this thread's event loop) for each that asks to bring the menu forward.
  bool Listen(std::function<uint16_t()> port, std::function<void()> on_bring_forward);

 private:
  QString name_;
  QLocalServer server_;
};

}  // namespace brisken::desktop
