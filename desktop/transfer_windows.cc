/*
 * Builds one support object, owned by the agent, that puts an off-thread poster and a format
 * chooser into the agent's transfer state, then registers a maker that wraps the current transfer
 * engine in a view.
 */
#include "desktop/transfer_windows.h"

#include "core/window_names.h"
#include "desktop/agent.h"
#include "desktop/format_chooser_dialog.h"
#include "desktop/qt_event_wait.h"
#include "desktop/transfer_window_view.h"

namespace brisken::desktop {
namespace {

// Owned by the agent as its child, so it outlives the agent's state that points at it.
class TransferSupport : public QObject {
 public:
  explicit TransferSupport(Agent& agent)
      : QObject(&agent),
        poster_(transfer::PosterFactory(agent.state().transfer), &wait_),
        chooser_(agent.windows()) {
    agent.state().transfer.poster_factory = &poster_;
    agent.state().transfer.format_chooser = &chooser_;
  }

 private:
  // Declared before poster_, which takes its address, so it is built first and destroyed after it.
  QtEventWait wait_;
  transfer::OffThreadPosterFactory poster_;
  QtFormatChooserHost chooser_;
};

}  // namespace

void InstallTransferWindows(Agent& agent) {
  new TransferSupport(agent);
  agent.windows().Register(kTransferWindow, [&agent]() -> QWidget* {
    std::shared_ptr<transfer::TransferEngine> engine = agent.state().transfer.window;
    // With no engine the maker returns nullptr, and OpenWindow then shows nothing.
    return engine ? new TransferWindowView(std::move(engine)) : nullptr;
  });
}

}  // namespace brisken::desktop
