// Start on demand: the user's service manager listens on the bridge port and starts the agent at
// the first connection, handing it the listening sockets (LISTEN_PID / LISTEN_FDS, descriptors
// from 3 on). Windows has no such thing: the agent there always listens itself.
#pragma once

#include <vector>

namespace brisken::platform {

struct ListeningSocket {
  int fd = -1;
  bool is_socket = false;  // false: the descriptor handed over is something else
  bool ipv6 = false;
};

// The listening sockets handed to this process; empty when it was started the ordinary way. The
// variables are removed so that programs started from here do not take the sockets for theirs.
std::vector<ListeningSocket> TakeActivationSockets();

}  // namespace brisken::platform
