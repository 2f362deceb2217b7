/*
 * Reads fault rules into a list and picks the one due for each page call. Add parses and checks a
 * rule, LoadFile feeds it a file line by line, and NextCall counts the call and looks for a rule
 * with the same page and number. Rules and calls meet on the key PageKey makes, so all spellings
 * of a page share one count.
 */
#include "server/faults.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

#include "server/crash_points.h"

namespace dataup {

namespace {

const char kPagePrefix[] = "/dataup/";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::string PageKey(const std::string& page) {
  std::string key = Lower(page);
  if (key.rfind(kPagePrefix, 0) == 0) key = key.substr(std::strlen(kPagePrefix));
  return key;
}

bool IsPagePath(const std::string& path) { return Lower(path).rfind(kPagePrefix, 0) == 0; }

bool Faults::Add(const std::string& rule, std::string* error) {
  auto bad = [&](const std::string& why) {
    *error = "Bad fault rule '" + rule + "': " + why;
    return false;
  };
  // Only the first three colons split, so a message may hold colons itself: "a.asp:2:fail:disk:
  // full" gives page "a.asp", call 2, kind "fail" and message "disk: full".
  size_t c1 = rule.find(':');
  size_t c2 = c1 == std::string::npos ? c1 : rule.find(':', c1 + 1);
  if (c2 == std::string::npos) return bad("expected PAGE:CALL:KIND[:ARG]");
  Fault f;
  f.page = PageKey(rule.substr(0, c1));
  std::string call = rule.substr(c1 + 1, c2 - c1 - 1);
  // Nine digits at most, so that stoi cannot overflow a 32-bit int: 999999999 still fits.
  if (call.empty() || call.size() > 9 ||
      !std::all_of(call.begin(), call.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return bad("CALL must be a number");
  }
  f.call = std::stoi(call);
  std::string rest = rule.substr(c2 + 1);
  size_t c3 = rest.find(':');
  std::string kind = rest.substr(0, c3);
  std::string arg = c3 == std::string::npos ? "" : rest.substr(c3 + 1);
  if (kind == "fail") {
    f.kind = Fault::Kind::kFail;
    f.message = arg;
  } else if (kind == "nostatus") {
    f.kind = Fault::Kind::kNoStatus;
  } else if (kind == "garbage") {
    f.kind = Fault::Kind::kGarbage;
  } else if (kind == "crash") {
    // Checked here because a misspelt point would never be reached and the fault would silently do
    // nothing.
    if (!IsCrashPoint(arg)) return bad("unknown crash point '" + arg + "'");
    f.kind = Fault::Kind::kCrash;
    f.message = arg;
  } else if (kind == "drop") {
    f.kind = Fault::Kind::kDrop;
  } else if (kind == "stall" || kind == "stall-read" || kind == "stall-reply") {
    f.kind = kind == "stall"        ? Fault::Kind::kStall
             : kind == "stall-read" ? Fault::Kind::kStallRead
                                    : Fault::Kind::kStallReply;
    if (!arg.empty()) {
      if (arg.size() > 9 ||
          !std::all_of(arg.begin(), arg.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return bad("the stall time must be milliseconds");
      }
      f.stall_ms = std::stoi(arg);
    }
  } else {
    return bad("unknown kind '" + kind + "'");
  }
  std::lock_guard<std::mutex> lock(mu_);
  faults_.push_back(f);
  return true;
}

bool Faults::LoadFile(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "Cannot read fault file " + path;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    // With Windows line ends the '\r' would otherwise become part of the rule's last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    // Rules from earlier lines stay in force when a later one is bad.
    if (!Add(line.substr(first), error)) return false;
  }
  return true;
}

std::optional<Fault> Faults::NextCall(const std::string& page) {
  std::lock_guard<std::mutex> lock(mu_);
  std::string key = PageKey(page);
  // Counted even when no rule fits, and under the same lock as the search, so that simultaneous
  // calls get different numbers.
  int n = ++calls_[key];
  for (const Fault& f : faults_) {
    // With two rules for the same call the one added first wins.
    if (f.page == key && f.call == n) return f;
  }
  return std::nullopt;
}

}  // namespace dataup
