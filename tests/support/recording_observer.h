// Follows a model like a view would and writes down every notice, and every pump of events the
// model lets run, in order: "begin-reset", "end-reset", "rows 2-2", "value status", "pump". A pump
// in the middle of a change is written "pump inside a change".
#pragma once

#include <string>
#include <vector>

#include "core/model_observer.h"
#include "tests/support/fake_env.h"

namespace brisken::testing {

class RecordingObserver : public ModelObserver {
 public:
  // Follows notifier, and the pumps of env, from now until destroyed.
  RecordingObserver(ModelNotifier& notifier, FakeEnv& env);
  ~RecordingObserver() override;
  RecordingObserver(const RecordingObserver&) = delete;
  RecordingObserver& operator=(const RecordingObserver&) = delete;

  void BeginReset() override { log_.push_back("begin-reset"); }
  void EndReset() override { log_.push_back("end-reset"); }
  void RowsChanged(int first, int last) override;
  void ValueChanged(std::string_view name) override;

  // The notices since the last call, and forgets them.
  std::vector<std::string> Take();

 private:
  ModelNotifier& notifier_;
  FakeEnv& env_;
  std::vector<std::string> log_;
};

}  // namespace brisken::testing
