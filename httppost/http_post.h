// One HTTP POST over libcurl, blocking the caller until the reply is read or a step fails or
// stalls. Connections stay open in a process-wide cache between posts, so a run of small requests
// to one server pays one TCP (and TLS) handshake. Posts are serialised within the process.
//
// Failures are reported in the texts the component's clients know, each naming the step that
// failed: "InternetConnect ..." while connecting (TLS included), "InternetWriteFile ..." while
// sending the body, "HttpEndRequest ..." while waiting for the answer, "InternetReadFileEx ..."
// while reading it. "... failed, error N" carries a WinInet-style error number; "... timeout" means
// the step saw no progress for the step time-out: $PELLAM_STEP_TIMEOUT_MS milliseconds, default
// 15000.
#pragma once

#include <string>

#include "httppost/reply_buffer.h"

namespace pellam {

inline constexpr char kNoError[] = "No Error";
inline constexpr char kCannotOpenFile[] = "Cannot open file";

struct PostRequest {
  std::string server;  // "host" or "host:port"
  std::string page;    // "/dataup/WriteFile.asp"
  std::string body;
  bool with_file = false;
  std::string file_path;  // streamed behind the body, then one 0x04 byte
  bool secure = false;    // HTTPS, port 443 by default
};

// Returns kNoError or the failure text; the reply holds what was received (nothing on failure).
std::string PerformHttpPost(const PostRequest& request, ReplyBuffer* reply);

int StepTimeoutMs();

}  // namespace pellam
