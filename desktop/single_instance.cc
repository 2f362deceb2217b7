/*
 * Finds or becomes the one running agent through a local socket. The asker writes one request
 * line; the listener answers with its port as a decimal line and then, if so asked, runs the
 * bring-forward callback. AskFirst blocks its caller, while Listen returns and answers later from
 * the event loop.
 */
#include "desktop/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

namespace brisken::desktop {
namespace {

constexpr char kBringForward[] = "bring-forward\n";
constexpr char kPortOnly[] = "port\n";

}  // namespace

// Keeps 16 of the hash's 64 hex digits, so the name has 30 characters however long the home path
// is.
QString SingleInstance::DefaultName() {
  const QByteArray home = QDir::homePath().toUtf8();
  return QStringLiteral("brisken-agent-") +
         QString::fromLatin1(
             QCryptographicHash::hash(home, QCryptographicHash::Sha256).toHex().left(16));
}

std::optional<uint16_t> SingleInstance::AskFirst(Ask ask, int timeout_ms) const {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(timeout_ms)) return std::nullopt;
  socket.write(ask == Ask::kBringForward ? kBringForward : kPortOnly);
  if (!socket.waitForBytesWritten(timeout_ms)) return std::nullopt;
  // The reply may arrive in pieces, so digits count only once their newline is there.
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(timeout_ms)) return std::nullopt;
  }
  bool ok = false;
  const uint port = QString::fromLatin1(socket.readLine().trimmed()).toUInt(&ok);
  // 0 and 65535 pass; 65536 or text that is no number gives nullopt.
  if (!ok || port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

bool SingleInstance::Listen(std::function<uint16_t()> port,
                            std::function<void()> on_bring_forward) {
  // Only this user may ask; a socket left by an agent that crashed is taken over.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  // Call AskFirst before Listen: the takeover does not check that the name's holder is gone.
  if (!server_.listen(name_)) {
    QLocalServer::removeServer(name_);
    if (!server_.listen(name_)) return false;
  }
  QObject::connect(
      &server_, &QLocalServer::newConnection, &server_, [this, port, on_bring_forward] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
          QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
          QObject::connect(socket, &QLocalSocket::readyRead, socket,
                           [socket, port, on_bring_forward] {
                             // Part of a line stays buffered until the next readyRead.
                             if (!socket->canReadLine()) return;
                             const QByteArray request = socket->readLine();
                             socket->write(QByteArray::number(port()) + "\n");
                             socket->flush();
                             // readLine keeps the newline, so the constants carry one too.
                             if (request == kBringForward) on_bring_forward();
                           });
        }
      });
  return true;
}

}  // namespace brisken::desktop
