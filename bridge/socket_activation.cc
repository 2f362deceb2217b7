/*
 * Collects the listening sockets handed over at start, once: the variables are read and then
 * removed, so a second call returns an empty list.
 */
#include "bridge/socket_activation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace brisken::bridge {
namespace {

constexpr int kFirstPassedDescriptor = 3;
constexpr int kMostSockets = 16;  // the units hand over two; anything far beyond is not for us

}  // namespace

std::vector<int> TakeActivationSockets() {
  const char* pid = std::getenv("LISTEN_PID");
  const char* fds = std::getenv("LISTEN_FDS");
  // Compared as text, so variables meant for another process are ignored.
  const bool ours = pid != nullptr && fds != nullptr && std::to_string(getpid()) == pid;
  const int count = ours ? std::atoi(fds) : 0;
  unsetenv("LISTEN_PID");
  unsetenv("LISTEN_FDS");
  unsetenv("LISTEN_FDNAMES");
  std::vector<int> sockets;
  // LISTEN_FDS of "2" gives descriptors 3 and 4; a negative or non-numeric value gives none.
  for (int i = 0; i < count && i < kMostSockets; ++i) {
    const int fd = kFirstPassedDescriptor + i;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    sockets.push_back(fd);
  }
  return sockets;
}

}  // namespace brisken::bridge
