// The request and reply of one AsyncCtl, the same on every system: what the caller set, and what
// the last post left behind (its error text and reply).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "httppost/reply_buffer.h"

namespace pellam {

// What Version answers.
inline constexpr int16_t kVersion = 304;

class PostRecord {
 public:
  std::optional<std::string> server, page, data, file;
  int16_t secure = 0;  // 1 is HTTPS; any other value plain HTTP

  // Posts the text body (and the file behind it) and keeps the error text and the reply.
  void Post(bool with_file);
  // Forgets the request, the error text and the reply.
  void CleanUp();

  // "" before the first post and after CleanUp, else "No Error" or why the post failed.
  std::string error() const { return error_.value_or(""); }
  const ReplyBuffer& reply() const { return reply_; }

 private:
  std::optional<std::string> error_;
  ReplyBuffer reply_;
};

}  // namespace pellam
