#include "desktop/agent_windows.h"

#include "core/automation/window_requests.h"
#include "core/window_names.h"
#include "desktop/agent.h"
#include "desktop/photo_picker_view.h"

namespace brisken::desktop {

void RegisterAgentWindows(Agent& agent) {
  agent.windows().Register(kImagePicker, [&agent]() -> QWidget* {
    return new PhotoPickerView(automation::PhotoPickerDepsOf(agent.state()),
                               automation::PhotoPickRequestOf(agent.state()));
  });
}

}  // namespace brisken::desktop
