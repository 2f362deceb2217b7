#include "desktop/agent_windows.h"

#include "core/automation/window_requests.h"
#include "core/window_names.h"
#include "desktop/agent.h"
#include "desktop/setup_dialog.h"

namespace brisken::desktop {

void RegisterAgentWindows(Agent& agent) {
  agent.windows().Register(kLocalSetup, [&agent]() -> QWidget* {
    return new SetupDialog(automation::SetupFormDepsOf(agent.state()),
                           automation::SetupFormRequestOf(agent.state()));
  });
}

}  // namespace brisken::desktop
