// Fault injection for tests: a rule names a page, the number of the call to that page since the
// server started (1 for the first) and what to do instead of the normal answer.
//
// Rule syntax, on the command line (--fault RULE) or one per line in a file (--faults FILE, "#"
// starts a comment):  PAGE:CALL:KIND[:ARG]
//   fail:MESSAGE  answer Status FAILURE with MESSAGE, doing nothing
//   nostatus      answer fields without "Status"
//   garbage       answer bytes that hold no field at all
//   stall[:MS]    read the request, then wait MS milliseconds (default 60000) before answering
//   stall-read[:MS]  wait before reading the request body
//   stall-reply[:MS] send half of the reply, then wait
//   drop          send half of the reply, then close the connection
//   crash:POINT   end the process with SIGKILL at POINT of the request (see crash_points.h)
// PAGE is the page with or without "/dataup/", in any letter case.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dataup {

struct Fault {
  enum class Kind { kFail, kNoStatus, kGarbage, kStall, kStallRead, kStallReply, kDrop, kCrash };
  std::string page;  // lower case, without "/dataup/"
  int call = 0;
  Kind kind = Kind::kFail;
  std::string message;  // kFail: the message; kCrash: the point
  int stall_ms = 60000;
};

class Faults {
 public:
  // False with *error for a rule that cannot be read.
  bool Add(const std::string& rule, std::string* error);
  bool LoadFile(const std::string& path, std::string* error);
  // Counts one call of page and returns the fault planned for it, if any.
  std::optional<Fault> NextCall(const std::string& page);

 private:
  std::mutex mu_;
  std::vector<Fault> faults_;
  std::map<std::string, int> calls_;
};

// "/dataup/WriteFile.asp" and "writefile.asp" both become "writefile.asp".
std::string PageKey(const std::string& page);
// True for a path under "/dataup/" in any letter case: pages are matched whole, ignoring case.
bool IsPagePath(const std::string& path);

}  // namespace dataup
