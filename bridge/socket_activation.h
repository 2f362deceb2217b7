// Start on demand: the user's service manager listens on the bridge port and starts the agent at
// the first connection, handing it the listening sockets (LISTEN_PID / LISTEN_FDS, descriptors
// from 3 on).
#pragma once

#include <vector>

namespace brisken::bridge {

// The listening sockets handed to this process; empty when it was started the ordinary way. The
// variables are removed so that programs started from here do not take the sockets for theirs.
std::vector<int> TakeActivationSockets();

}  // namespace brisken::bridge
