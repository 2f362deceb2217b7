// The bridge's messages, one JSON object per WebSocket text frame.
//
// Page to agent (every request carries a numeric "id" that its reply repeats):
//   {"id":1,"op":"create"}                                   -> {"id":1,"ok":true,"object":7}
//   {"id":2,"op":"call","object":7,"member":"TheCountOf","args":["Photos"]}
//   {"id":3,"op":"get","object":7,"member":"Version"}
//   {"id":4,"op":"set","object":7,"member":"ScaleFactor","args":[45000]}   (the value comes last)
//   {"id":5,"op":"release","object":7}
// Replies: {"id":2,"ok":true,"result":3} (plus "out":[...] for arguments a member fills in), or
// {"id":2,"ok":false,"error":"..."}.
// Agent to page while the user is asked whether this page's origin may use the agent (the page
// waits for the answer, however long it takes):
//   {"event":"Asking"}
// Agent to page, once a connection is admitted (a refused one is closed instead):
//   {"event":"Ready","version":"4.0.6"}
// and for the connection that owns the object:
//   {"event":"PublishInfo","object":7}
//   {"event":"IOStatus","object":7,"args":["BUSY","Uploading"],"detail":""}
//   {"event":"Progress","object":7,"percent":40}
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/automation/variant.h"

namespace brisken::bridge {

enum class Op { kCreate, kCall, kGet, kSet, kRelease };

struct Request {
  int64_t id = 0;
  Op op = Op::kCall;
  int64_t object = 0;
  std::string member;
  std::vector<automation::Variant> args;
};

enum class ParseStatus {
  kOk,
  // not a JSON object with an integer id a page's number holds exactly: the connection is closed
  kMalformed,
  kRejected,  // a well-formed message the agent cannot serve: an error reply to its id
};

// Reads one message. On kMalformed and kRejected *error says why; on kRejected out->id is set.
ParseStatus ParseRequest(std::string_view text, Request* out, std::string* error);

std::string ReplyCreated(int64_t id, int64_t object);
std::string ReplyOk(int64_t id);
std::string ReplyResult(int64_t id, const automation::Variant& result,
                        const std::vector<automation::Variant>& out_args);
std::string ReplyError(int64_t id, const std::string& error);
std::string EventAsking();
std::string EventReady();
std::string EventPublishInfo(int64_t object);
// detail: why an "ERROR" came, beside the two texts IO raises ("" otherwise).
std::string EventIOStatus(int64_t object, const std::string& status, const std::string& message,
                          const std::string& detail = "");
std::string EventProgress(int64_t object, int percent);

// Text from the core is bytes: UTF-8 stays as it is, anything else is read as Windows-1252.
std::string ToUtf8(const std::string& bytes);

}  // namespace brisken::bridge
