#include "platform/socket_activation.h"

namespace brisken::platform {

// No service manager on Windows hands sockets over: the agent is started at login and listens.
std::vector<ListeningSocket> TakeActivationSockets() { return {}; }

}  // namespace brisken::platform
