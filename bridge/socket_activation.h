// Start on demand: the user's service manager listens on the bridge port and starts the agent at
// the first connection, handing it the listening socket (LISTEN_PID / LISTEN_FDS, first descriptor
// 3).
#pragma once

namespace brisken::bridge {

// The listening socket handed to this process, or -1 when it was started the ordinary way. The
// variables are removed so that programs started from here do not take the socket for theirs.
int TakeActivationSocket();

}  // namespace brisken::bridge
