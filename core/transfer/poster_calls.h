// One post through an AsyncCtl, and reading back what it left: the steps every caller of the
// component takes the same way.
#pragma once

#include <cstdint>
#include <string>

#include "httppost/pellam.h"

namespace brisken::transfer {

// The component's text for a post that went through.
inline constexpr char kNoError[] = "No Error";
// The component keeps this many reply bytes; reading past them gives zeros.
inline int32_t KeptReplyBytes() { return static_cast<int32_t>(pellam::MaxReplyBytes()); }

struct PostRequest {
  std::string server_name;
  std::string page;
  bool secure = false;
  std::string body;
  const std::string* file = nullptr;  // sent behind the body when given
};

// Performs the post and returns the component's ErrorMessage (kNoError on success).
std::string PerformPostOn(pellam::IAsyncCtl* ctl, const PostRequest& request);
// The component's error text; "" when it gives none.
std::string ErrorMessageOf(pellam::IAsyncCtl* ctl);
// The reply bytes the component kept (at most KeptReplyBytes()); *total gets ResultLength, which
// counts every byte received.
std::string KeptReply(pellam::IAsyncCtl* ctl, int32_t* total);

}  // namespace brisken::transfer
