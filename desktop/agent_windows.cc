/*
 * Ties window names to functions that build the windows. Registration builds nothing: each maker
 * reads the agent's state when it is called, so a window gets the dependencies and request current
 * at that moment.
 */
#include "desktop/agent_windows.h"

#include "core/automation/window_requests.h"
#include "core/window_names.h"
#include "desktop/agent.h"
#include "desktop/estimate_picker_view.h"
#include "desktop/photo_picker_view.h"
#include "desktop/setup_dialog.h"
#include "desktop/transfer_windows.h"

namespace brisken::desktop {

// The makers hold the agent by reference, so it must outlive every call to them. They keep no
// pointer to the window they return.
void RegisterAgentWindows(Agent& agent) {
  agent.windows().Register(kLocalSetup, [&agent]() -> QWidget* {
    return new SetupDialog(automation::SetupFormDepsOf(agent.state()),
                           automation::SetupFormRequestOf(agent.state()));
  });
  // The transfer window, its format chooser and the posts behind it.
  InstallTransferWindows(agent);
  agent.windows().Register(kEstimatePicker, [&agent]() -> QWidget* {
    return new EstimatePickerView(automation::EstimatePickerDepsOf(agent.state()),
                                  automation::EstimatePickRequestOf(agent.state()));
  });
  agent.windows().Register(kImagePicker, [&agent]() -> QWidget* {
    return new PhotoPickerView(automation::PhotoPickerDepsOf(agent.state()),
                               automation::PhotoPickRequestOf(agent.state()));
  });
}

}  // namespace brisken::desktop
