// The conformance check of a server's /dataup/ pages: the agent's own request sequences (an upload
// of every kind of item, whole and in chunks; a delivery of every assignment part and a MIE file),
// and requests the agent never sends but a server must refuse (wrong sizes, wrong order, unknown
// identifiers, a body without its 0x04 end). Each request is one check that says what the server
// answered and, when that was wrong, what it should have answered. The requests are built by the
// agent's protocol code and posted through the HTTP poster the agent uses.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/transfer/async_ctl_factory.h"

namespace brisken::cli::conform {

struct Target {
  std::string server;  // host or host:port
  bool secure = false;
  std::string assignment;   // an assignment the server knows; the upload commits into it
  std::string mie;          // a MIE identifier the server knows, or "" to leave ReadMIE out
  std::string work_folder;  // where the files to send are made
};

struct Check {
  enum Outcome { kPass, kFail, kSkip };
  std::string road;  // "upload", "refusal" or "delivery"
  int number = 0;    // counted over the whole run
  std::string page;  // "WriteFile.asp"
  std::string what;  // what the request is for
  Outcome outcome = kSkip;
  std::string problem;  // for kFail: what the server got wrong; for kSkip: why it was not sent
  std::string request;  // the tagged part of the body, TABs written as \t
  std::string reply;    // the reply, TABs written as \t
};

// A new identifier in the braced form the agent gives its items.
std::string NewId();

class Checker {
 public:
  Checker(transfer::AsyncCtlFactory* factory, Target target);

  // The upload an agent makes, in its order, committed at the end.
  void RunUpload();
  // Requests a server must refuse; run after RunUpload (they use its committed transaction).
  void RunRefusals();
  // A delivery: the assignment, its envelope, every part, its base name, and the MIE file.
  void RunDelivery();

  const std::vector<Check>& checks() const { return checks_; }
  int failures() const;

 private:
  struct Answer {
    bool posted = false;
    std::string error;  // the poster's text when the post failed
    std::string reply;
  };
  struct Request {
    Request(const char* road, const char* page, std::string what, std::string body,
            std::string file = "")
        : road(road),
          page(page),
          what(std::move(what)),
          body(std::move(body)),
          file(std::move(file)) {}
    const char* road;
    const char* page;
    std::string what;
    std::string body;
    std::string file;  // sent behind the body when not ""
  };

  Answer Post(const Request& request);
  // Success with these reply fields present; the reply is kept in *answer.
  bool ExpectSuccess(const Request& request, const std::vector<std::string>& fields,
                     Answer* answer = nullptr);
  // An export page's success with ExportSize and the Export bytes behind it.
  bool ExpectExport(const Request& request, std::string* data = nullptr);
  // Anything but success, with an ErrorMessage.
  void ExpectRefusal(const Request& request);
  void Skip(const Request& request, const std::string& why);
  Check& Record(const Request& request, const Answer& answer);
  // A file of size bytes in the work folder; its bytes include TAB, ':', 0x04 and 0x00.
  std::string MakeFile(const std::string& name, size_t size);

  transfer::AsyncCtlFactory* factory_;
  Target target_;
  std::vector<Check> checks_;
  std::string committed_txn_, committed_location_;
};

}  // namespace brisken::cli::conform
