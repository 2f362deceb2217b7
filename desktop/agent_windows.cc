#include "desktop/agent_windows.h"

#include "desktop/agent.h"
#include "desktop/transfer_windows.h"

namespace brisken::desktop {

void RegisterAgentWindows(Agent& agent) {
  // The transfer window, its format chooser and the posts behind it.
  InstallTransferWindows(agent);
}

}  // namespace brisken::desktop
