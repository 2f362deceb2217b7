/*
 * Writes model changes and event pumps into one log in the order they happen, so a test can see
 * whether events were pumped in the middle of a change.
 */
#include "tests/support/recording_observer.h"

namespace brisken::testing {

RecordingObserver::RecordingObserver(ModelNotifier& notifier, FakeEnv& env)
    : notifier_(notifier), env_(env) {
  notifier_.AddObserver(this);
  // Replaces any on_pump already set. The lambda holds this, so the destructor has to clear it.
  env_.on_pump = [this] { log_.push_back(notifier_.changing() ? "pump inside a change" : "pump"); };
}

RecordingObserver::~RecordingObserver() {
  notifier_.RemoveObserver(this);
  env_.on_pump = nullptr;
}

void RecordingObserver::RowsChanged(int first, int last) {
  log_.push_back("rows " + std::to_string(first) + "-" + std::to_string(last));
}

void RecordingObserver::ValueChanged(std::string_view name) {
  log_.push_back("value " + std::string(name));
}

std::vector<std::string> RecordingObserver::Take() {
  std::vector<std::string> taken;
  // The swap empties the log, so each Take returns only what came since the last one.
  taken.swap(log_);
  return taken;
}

}  // namespace brisken::testing
