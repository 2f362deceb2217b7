// The desktop agent as a user runs it, inside a fresh folder: its settings, registry and session
// live there, and the HTTP poster is registered in that registry the way its installer would.
#pragma once

#include <memory>
#include <string>

#include "desktop/agent.h"
#include "tests/support/temp_dir.h"

namespace brisken::testing {

class AgentSandbox {
 public:
  AgentSandbox();
  ~AgentSandbox();

  desktop::Agent& agent() { return *agent_; }
  ProcessState& state() { return agent_->state(); }
  const TempDir& dir() const { return dir_; }
  // False (and a failed QTest check) when the poster library cannot be registered.
  bool RegisterPoster();

 private:
  TempDir dir_;
  std::unique_ptr<desktop::Agent> agent_;
};

}  // namespace brisken::testing
