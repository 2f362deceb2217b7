#include "desktop/agent_windows.h"

#include "core/automation/window_requests.h"
#include "core/window_names.h"
#include "desktop/agent.h"
#include "desktop/estimate_picker_view.h"

namespace brisken::desktop {

void RegisterAgentWindows(Agent& agent) {
  agent.windows().Register(kEstimatePicker, [&agent]() -> QWidget* {
    return new EstimatePickerView(automation::EstimatePickerDepsOf(agent.state()),
                                  automation::EstimatePickRequestOf(agent.state()));
  });
}

}  // namespace brisken::desktop
