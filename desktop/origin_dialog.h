// Asks the user whether a web page may use the agent: "Allow", "Deny" or "Always allow".
#pragma once

#include "bridge/origin_policy.h"

namespace brisken::desktop {

class OriginDialog : public bridge::OriginPrompt {
 public:
  // Escape and closing the box deny; the box closes by itself once the page has gone.
  bridge::OriginAnswer AskOrigin(const std::string& origin,
                                 const std::function<bool()>& page_waiting) override;
};

}  // namespace brisken::desktop
