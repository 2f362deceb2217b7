#include "bridge/socket_activation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace brisken::bridge {
namespace {

constexpr int kFirstPassedDescriptor = 3;

}  // namespace

int TakeActivationSocket() {
  const char* pid = std::getenv("LISTEN_PID");
  const char* fds = std::getenv("LISTEN_FDS");
  const bool ours =
      pid != nullptr && fds != nullptr && std::to_string(getpid()) == pid && std::atoi(fds) >= 1;
  unsetenv("LISTEN_PID");
  unsetenv("LISTEN_FDS");
  unsetenv("LISTEN_FDNAMES");
  if (!ours) return -1;
  fcntl(kFirstPassedDescriptor, F_SETFD, FD_CLOEXEC);
  return kFirstPassedDescriptor;
}

}  // namespace brisken::bridge
