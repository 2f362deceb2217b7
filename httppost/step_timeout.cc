/*
 * Takes the timeout from the environment at each call; text such as 10s, 0 or 3600001 gives 15000.
 */
#include <cstdlib>

#include "httppost/http_post.h"

namespace pellam {

int StepTimeoutMs() {
  const char* text = std::getenv("PELLAM_STEP_TIMEOUT_MS");
  if (text != nullptr) {
    char* end = nullptr;
    long ms = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && ms > 0 && ms <= 3600000) return static_cast<int>(ms);
  }
  return 15000;
}

}  // namespace pellam
