#include "desktop/agent_windows.h"

#include "desktop/agent.h"

namespace brisken::desktop {

void RegisterAgentWindows(Agent& agent) { (void)agent; }

}  // namespace brisken::desktop
