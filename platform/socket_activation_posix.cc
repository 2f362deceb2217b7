/*
 * Takes over listening sockets passed by the service manager, checking that they are meant for
 * this process and describing each descriptor for the caller.
 */
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/socket_activation.h"

namespace brisken::platform {
namespace {

constexpr int kFirstPassedDescriptor = 3;
constexpr int kMostSockets = 16;  // the units hand over two; anything far beyond is not for us

}  // namespace

std::vector<ListeningSocket> TakeActivationSockets() {
  const char* pid = std::getenv("LISTEN_PID");
  const char* fds = std::getenv("LISTEN_FDS");
  // Variables inherited from a parent carry another process id and are ignored.
  const bool ours = pid != nullptr && fds != nullptr && std::to_string(getpid()) == pid;
  // The count is read before unsetenv, which may invalidate the getenv pointers.
  const int count = ours ? std::atoi(fds) : 0;
  unsetenv("LISTEN_PID");
  unsetenv("LISTEN_FDS");
  unsetenv("LISTEN_FDNAMES");
  std::vector<ListeningSocket> sockets;
  for (int i = 0; i < count && i < kMostSockets; ++i) {
    ListeningSocket socket;
    socket.fd = kFirstPassedDescriptor + i;
    fcntl(socket.fd, F_SETFD, FD_CLOEXEC);
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    socket.is_socket = getsockname(socket.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    // If getsockname fails, the zeroed address leaves ipv6 false.
    socket.ipv6 = address.ss_family == AF_INET6;
    sockets.push_back(socket);
  }
  return sockets;
}

}  // namespace brisken::platform
