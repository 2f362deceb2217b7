/*
 * Posts requests to a server one at a time and keeps a numbered record of how each reply measured
 * up. Every expectation takes the same path: Post sends the request, Record appends a check that
 * passes unless the post itself failed, and the caller then turns it into a failure if the reply
 * breaks a rule. ExpectExport builds on ExpectSuccess and may still fail the check that call has
 * just passed. The list of checks is the shared state: numbering, the failure count and the
 * reference Record returns all depend on it.
 */
#include "cli/conform_checks.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <random>

#include "core/transfer/poster_calls.h"
#include "core/transfer/protocol.h"
#include "core/transfer/reply_reader.h"

namespace brisken::cli::conform {
namespace {

// TABs and other control bytes made visible, so a body or a reply reads on one line.
std::string Visible(const std::string& bytes, size_t limit = 600) {
  std::string out;
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    // Without the unsigned type a byte such as 0xE9 could be negative, count as a control byte and
    // print as \xFFFFFFE9 cut to the buffer, instead of \xE9.
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  // The limit counts input bytes, so the escaped text can be longer than it; the note gives the
  // full size of the input.
  if (bytes.size() > limit) out += "... (" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

std::string PageName(const char* page) {
  const std::string path = page;
  // A path without a slash comes back whole, because npos + 1 wraps to 0.
  return path.substr(path.rfind('/') + 1);
}

// What is wrong with the form of a reply, whatever it says; "" when nothing.
std::string FormProblem(const std::string& reply) {
  if (reply.empty()) return "the reply is empty";
  std::string status;
  // Two faults look alike to FindField, so the raw text is searched as well: a label that is there
  // but has no TAB after its value, and no label at all.
  if (!transfer::FindField(reply, "Status", &status)) {
    return reply.find("Status:") != std::string::npos
               ? "\"Status\" is not followed by a TAB, so the agent cannot find it"
               : "the reply has no \"Status\" field";
  }
  return "";
}

}  // namespace

Checker::Checker(transfer::AsyncCtlFactory* factory, Target target)
    : factory_(factory), target_(std::move(target)) {}

int Checker::failures() const {
  int n = 0;
  for (const Check& c : checks_) n += c.outcome == Check::kFail;
  return n;
}

// Each request gets a poster of its own. The reply is copied into the answer before CleanUp, which
// runs after a failed post too; only a poster that could not be created returns early.
Checker::Answer Checker::Post(const Request& request) {
  Answer answer;
  std::string message;
  transfer::AsyncCtlRef ctl(factory_->Create(&message));
  if (ctl.get() == nullptr) {
    answer.error = "cannot create the HTTP poster: " + message;
    return answer;
  }
  answer.error = transfer::PerformPostOn(
      ctl.get(), {target_.server, request.page, target_.secure, request.body,
                  request.file.empty() ? nullptr : &request.file});
  answer.posted = answer.error == transfer::kNoError;
  int32_t length = 0;
  if (answer.posted) answer.reply = transfer::KeptReply(ctl.get(), &length);
  ctl->CleanUp();
  return answer;
}

// The returned reference is for adjusting the verdict at once; use it before another check is
// appended. File contents are not kept, only a placeholder in the request text.
Check& Checker::Record(const Request& request, const Answer& answer) {
  Check check;
  check.road = request.road;
  check.number = static_cast<int>(checks_.size()) + 1;
  check.page = PageName(request.page);
  check.what = request.what;
  check.request = Visible(request.body) + (request.file.empty() ? "" : "<file bytes>\\x04");
  check.reply = Visible(answer.reply);
  check.outcome = Check::kPass;
  if (!answer.posted) {
    check.outcome = Check::kFail;
    check.problem = "the post failed: " + answer.error;
  }
  checks_.push_back(check);
  return checks_.back();
}

bool Checker::ExpectSuccess(const Request& request, const std::vector<std::string>& fields,
                            Answer* kept) {
  const Answer answer = Post(request);
  Check& check = Record(request, answer);
  if (check.outcome == Check::kFail) return false;
  std::string problem = FormProblem(answer.reply);
  const std::string status = transfer::FieldValue(answer.reply, "Status");
  // Upload pages are judged by exact comparison; the reading pages accept any letter case.
  const bool reading = check.page.rfind("Read", 0) == 0;
  std::string upper = status;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // On a page whose name starts with "Read", a status of "Success" is raised to upper case and
  // passes; on other pages it fails. The first problem found is the one reported, so the field
  // tests below are skipped after a bad status.
  if (problem.empty() && (reading ? upper : status) != transfer::kSuccess) {
    problem = "expected Status:SUCCESS, the server answered Status:" + status;
    const std::string reason = transfer::FieldValue(answer.reply, "ErrorMessage");
    if (!reason.empty()) problem += " with ErrorMessage:" + reason;
  }
  for (const std::string& field : fields) {
    std::string value;
    if (problem.empty() && (!transfer::FindField(answer.reply, field, &value) || value.empty()))
      problem = "the reply lacks \"" + field + "\" (followed by a TAB)";
  }
  if (!problem.empty()) {
    check.outcome = Check::kFail;
    check.problem = problem;
    return false;
  }
  // Written only on success; after a failure the caller's answer is left as it was.
  if (kept != nullptr) *kept = answer;
  return true;
}

bool Checker::ExpectExport(const Request& request, std::string* data) {
  Answer answer;
  if (!ExpectSuccess(request, {"ExportSize"}, &answer)) return false;
  // ExpectSuccess has just appended this check and nothing has been added since, so the last entry
  // is the one to fail.
  Check& check = checks_.back();
  std::string bytes, message;
  if (!transfer::ReadExport(answer.reply, request.page, &bytes, &message)) {
    check.outcome = Check::kFail;
    check.problem = "the agent reads: " + message;
    return false;
  }
  const int32_t size = transfer::LeadingNumber(transfer::FieldValue(answer.reply, "ExportSize"));
  if (size > 0) {
    // The bytes of Export may hold TABs: the field must be the last, its N bytes and one TAB.
    const size_t at = answer.reply.find("Export:");
    const size_t end = answer.reply.rfind('\t');
    // The 7 is the length of "Export:". With the label at 40 and a size of 10, the data fills 47
    // to 56 and the reply's last TAB must be at 57. "ExportSize:" is not mistaken for the label,
    // since the colon has to follow "Export".
    if (at == std::string::npos || end != at + 7 + static_cast<size_t>(size)) {
      check.outcome = Check::kFail;
      check.problem = "\"Export\" must come last: the ExportSize bytes, then one TAB, then nothing";
      return false;
    }
  }
  if (data != nullptr) *data = bytes;
  return true;
}

void Checker::ExpectRefusal(const Request& request) {
  const Answer answer = Post(request);
  Check& check = Record(request, answer);
  // A post that failed is not a refusal: the server has to answer with a readable Status and a
  // reason.
  if (check.outcome == Check::kFail) return;
  std::string problem = FormProblem(answer.reply);
  if (problem.empty() && transfer::FieldValue(answer.reply, "Status") == "SUCCESS")
    problem = "the server accepted it; it must answer a Status other than SUCCESS";
  if (problem.empty() && transfer::FieldValue(answer.reply, "ErrorMessage").empty())
    problem = "refused without an ErrorMessage saying why";
  if (!problem.empty()) {
    check.outcome = Check::kFail;
    check.problem = problem;
  }
}

// Nothing is sent, but the check takes a number, so the numbering stays consecutive; problem holds
// the reason for skipping.
void Checker::Skip(const Request& request, const std::string& why) {
  Check check;
  check.road = request.road;
  check.number = static_cast<int>(checks_.size()) + 1;
  check.page = PageName(request.page);
  check.what = request.what;
  check.problem = why;
  checks_.push_back(check);
}

std::string Checker::MakeFile(const std::string& name, size_t size) {
  const std::string path = target_.work_folder + "/" + name;
  std::string bytes(size, '\0');
  // Starts 7, 38, 69 and repeats every 256 bytes. As 31 is odd, each full block holds every byte
  // value once, TAB and zero included, and equal sizes give equal contents.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) % 256);
  // Binary mode keeps newline bytes unchanged on Windows. The temporary stream closes at the end
  // of this statement, so the file is written out before its path is returned.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return path;
}

std::string NewId() {
  static std::mt19937_64 random{std::random_device{}()};
  char text[40];
  const uint64_t a = random(), b = random();
  // All 128 random bits are used: an a of 0x1122334455667788 gives 11223344-5566-7788, then b
  // gives its top 16 bits and its low 48. The text is 38 characters plus the terminator, within
  // the 40 of the buffer.
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                static_cast<unsigned>(b >> 48),
                static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
  return text;
}

}  // namespace brisken::cli::conform
