/*
 * Loads a request into an AsyncCtl, posts it, and turns the component's error text and reply bytes
 * into strings.
 */
#include "core/transfer/poster_calls.h"

#include <algorithm>
#include <cstring>

namespace brisken::transfer {

std::string PerformPostOn(pellam::IAsyncCtl* ctl, const PostRequest& request) {
  ctl->put_ServerName(request.server_name.c_str());
  ctl->put_PostPage(request.page.c_str());
  ctl->put_Secure(request.secure ? 1 : 0);
  ctl->put_PostData(request.body.c_str());
  if (request.file != nullptr) {
    ctl->put_FileToSend(request.file->c_str());
    ctl->PerformFilePost();
  } else {
    ctl->PerformPost();
  }
  return ErrorMessageOf(ctl);
}

std::string ErrorMessageOf(pellam::IAsyncCtl* ctl) {
  // A component that writes nothing must read as no text, not as whatever the buffer held.
  char buffer[600] = {};
  int32_t length = 0;
  // One byte less than the buffer is offered, to leave its last zero standing; the text ends at
  // the first zero, and length is not consulted.
  ctl->get_ErrorMessage(buffer, sizeof buffer - 1, &length);
  return std::string(buffer, strnlen(buffer, sizeof buffer));
}

std::string KeptReply(pellam::IAsyncCtl* ctl, int32_t* total) {
  *total = 0;
  ctl->get_ResultLength(total);
  // A negative length becomes an empty reply; *total stays unclamped, so a caller can see that
  // more arrived than was kept.
  const int32_t kept = std::clamp(*total, 0, KeptReplyBytes());
  std::string reply(static_cast<size_t>(kept), '\0');
  for (int32_t i = 0; i < kept; ++i) {
    int16_t byte = 0;
    ctl->get_ResultData(i, &byte);
    reply[static_cast<size_t>(i)] = static_cast<char>(byte);
  }
  return reply;
}

}  // namespace brisken::transfer
