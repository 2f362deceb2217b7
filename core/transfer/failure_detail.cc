/*
 * Turns the text of a failure box into one readable line. FailureDetail cuts the box into lines,
 * strips their labels and passes each to PosterErrorInWords, which looks for a step name and an
 * error number and rebuilds the text from the two tables. Text that does not fit the expected
 * pattern exactly comes back unchanged, so no information is lost to a half-understood message.
 * Nothing is kept between calls.
 */
#include "core/transfer/failure_detail.h"

#include <cstdlib>
#include <vector>

namespace brisken::transfer {
namespace {

struct StepWords {
  const char* step;
  const char* doing;  // followed by the server's name
};

// The poster charges a failure to one of these steps of the exchange.
const StepWords kSteps[] = {
    {"InternetConnect", "cannot connect to "},
    {"HttpOpenRequest", "cannot open a request to "},
    {"HttpSendRequestEx", "cannot start sending to "},
    {"InternetWriteFile", "sending to "},
    {"HttpEndRequest", "waiting for the answer of "},
    {"InternetReadFileEx", "reading the answer of "},
};

struct CodeWords {
  long code;
  const char* words;
};

// Every number a poster reports: the WinInet ones (the Windows poster passes WinInet's own through)
// and the few system ones the Linux poster shares with them.
const CodeWords kCodes[] = {
    {8, "out of memory"},
    {30, "the file being sent could not be read"},
    {38, "the file being sent became shorter"},
    {12002, "the operation timed out"},
    {12004, "internal error of the HTTP library"},
    {12005, "the server name is not a valid address"},
    {12006, "the address does not start with http or https"},
    {12007, "host name not found"},
    {12017, "the operation was cancelled"},
    {12029, "connection refused"},
    {12030, "connection closed in the middle of the answer"},
    {12031, "connection reset"},
    {12037, "the server's certificate has expired or is not yet valid"},
    {12038, "the server's certificate is for another host name"},
    {12044, "the server asks for a client certificate"},
    {12045, "the server's certificate is not trusted"},
    {12152, "the answer is not HTTP"},
    {12157, "secure connection failed"},
};

// A number outside the table still gives a usable line, because the caller adds the number: 12099
// becomes "error (12099)".
const char* CodeText(long code) {
  for (const CodeWords& c : kCodes)
    if (c.code == code) return c.words;
  return "error";
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// With server "a:1", "Append Error: InternetConnect failed, error 12029" has its last ": " at 12,
// so the step is looked for at 14. The result is "Append Error: cannot connect to a:1: connection
// refused (12029)".
std::string PosterErrorInWords(const std::string& error, const std::string& server) {
  if (error == "Cannot open file") return "cannot open the file to send";
  // A caller may have put its own prefix in front ("Append Error: ...").
  const size_t colon = error.rfind(": ");
  // Without a prefix the step name must open the text. The offset is at most the text's length, so
  // the compare below cannot throw.
  const size_t at = colon == std::string::npos ? 0 : colon + 2;
  for (const StepWords& s : kSteps) {
    const std::string step = s.step;
    if (error.compare(at, step.size(), step) != 0) continue;
    const std::string rest = error.substr(at + step.size());
    const std::string said = error.substr(0, at) + s.doing + server + ": ";
    if (rest == " timeout") return said + "no answer for too long (timeout)";
    const std::string failed = " failed, error ";
    // A missing number is caught here, since strtol would read it as 0 and still stop at the end
    // of the string.
    if (!StartsWith(rest, failed) || rest.size() == failed.size()) return error;
    const std::string number = rest.substr(failed.size());
    char* end = nullptr;
    const long code = std::strtol(number.c_str(), &end, 10);
    // Anything behind the digits, as in "12029x", means this is not a plain error number, so the
    // text is kept whole.
    if (end == nullptr || *end != '\0') return error;
    return said + CodeText(code) + " (" + number + ")";
  }
  return error;
}

// "Action: Send\r\nError: InternetConnect failed, error 12029" becomes "Send: cannot connect to
// a:1: connection refused (12029)" for server "a:1".
std::string FailureDetail(const std::string& box_text, const std::string& server) {
  std::string line, detail;
  auto flush = [&] {
    // The labels are tried in this order, so a line that starts with both loses both. A line
    // holding nothing but a label becomes empty and is dropped.
    if (StartsWith(line, "Action: ")) line.erase(0, 8);
    if (StartsWith(line, "Error: ")) line.erase(0, 7);
    if (!line.empty()) {
      if (!detail.empty()) detail += ": ";
      detail += PosterErrorInWords(line, server);
    }
    line.clear();
  };
  for (char c : box_text) {
    // A "\r\n" pair flushes twice; the second time the line is empty and adds nothing.
    if (c == '\r' || c == '\n') {
      flush();
    } else {
      line += c;
    }
  }
  // The last line may have no line break behind it.
  flush();
  return detail;
}

}  // namespace brisken::transfer
