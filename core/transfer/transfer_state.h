// Process-wide state of server transfers.
#pragma once

#include <memory>
#include <optional>

namespace brisken::ems {
class FormatChooserHost;
}

namespace brisken::transfer {

class AsyncCtlFactory;
class TransferEngine;

// What the transfer window is asked to do; kError replaces the command of a run that failed.
enum class TransferCommand { kNone, kRead, kWrite, kReadMie, kError };

struct TransferState {
  // Where request posters get AsyncCtl from; nullptr means the class registered for the user.
  AsyncCtlFactory* poster_factory = nullptr;
  // The open transfer window, if any: there is at most one per process.
  std::shared_ptr<TransferEngine> window;
  // Shows the format chooser; without one the chooser counts as closed unanswered.
  ems::FormatChooserHost* format_chooser = nullptr;
  // Set where nobody reads the questions (answers given in advance): how often a failed upload
  // step may be resumed before the run ends with its last error. Unset: a person is asked each
  // time.
  std::optional<int> unattended_resumes;
  // How long a finished window stays up showing its last state before it closes; a front end that
  // shows no window sets 0.
  float close_pause_seconds = 0.25f;
};

}  // namespace brisken::transfer
