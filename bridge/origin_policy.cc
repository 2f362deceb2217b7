/*
 * Decides whether a page's origin may connect, trying in turn its form, the saved list, the
 * answers given in this run and finally the user. Handshakes from one origin share a question, and
 * questions queue in turns_ because the prompt runs an event loop in which Admit can be entered
 * again. The Admit that finds nobody asking works through the queue, while nested ones add to it
 * and return. Ask settles one question and tells everybody waiting on it.
 */
#include "bridge/origin_policy.h"

#include <algorithm>
#include <cctype>

#include "bridge/bridge_settings.h"

namespace brisken::bridge {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Both maps are keyed by this form, so lookups agree with SameOrigin. Only one trailing slash is
// dropped; with two, the one left makes IsPageOrigin refuse the origin.
std::string Canonical(const std::string& origin) {
  std::string text = Lower(origin);
  if (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

std::string DeniedReason(const std::string& origin) {
  return "origin '" + origin + "' was denied by the user";
}

}  // namespace

bool IsPageOrigin(const std::string& page_origin) {
  const std::string origin = Canonical(page_origin);
  const size_t sep = origin.find("://");
  // The opaque origin "null" has no separator and ends here; a separator at 0 means there is no
  // scheme.
  if (sep == std::string::npos || sep == 0) return false;
  const std::string rest = origin.substr(sep + 3);
  if (rest.empty()) return false;
  return std::none_of(rest.begin(), rest.end(), [](unsigned char c) {
    return c <= ' ' || c == '/' || c == '?' || c == '#' || c == '@' || c >= 0x7f;
  });
}

bool IsLoopbackHost(const std::string& host, uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  // The host must be longer than the suffix: for port 80, ":80" alone names no host. A Host
  // without a port is refused too.
  if (host.size() <= suffix.size() ||
      host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string name = Lower(host.substr(0, host.size() - suffix.size()));
  return name == "127.0.0.1" || name == "[::1]" || name == "localhost";
}

bool SameOrigin(const std::string& a, const std::string& b) { return Canonical(a) == Canonical(b); }

void OriginPolicy::Admit(const std::string& origin, WaitingPage page, Decided decided) {
  if (origin.empty()) return decided(false, "no Origin header");
  if (!IsPageOrigin(origin)) return decided(false, "origin '" + origin + "' is not a page origin");
  // The files are read for each handshake, so an origin added to the list meanwhile counts at
  // once, even over a Deny given earlier in this run.
  for (const std::string& allowed : LoadBridgeSettings(ini_path_, defaults_path_).allowed_origins)
    if (SameOrigin(allowed, origin)) return decided(true, "");
  const std::string key = Canonical(origin);
  if (auto known = answered_.find(key); known != answered_.end())
    return decided(known->second, known->second ? "" : DeniedReason(origin));
  if (prompt_ == nullptr)
    return decided(false,
                   "not on the allow-list (to allow it: brisken-cli bridge allow " + origin + ")");
  page.asking();
  // A question stays in open_ while it is queued and while it is shown, so a later page can join
  // it in either state.
  if (auto open = open_.find(key); open != open_.end()) {
    open->second->push_back({std::move(page), std::move(decided)});
    return;
  }
  auto question = std::make_shared<Question>();
  question->push_back({std::move(page), std::move(decided)});
  open_.emplace(key, question);
  turns_.push_back({origin, key, question});
  // The prompt answering another origin runs its own event loop, in which this handshake came:
  // that question is answered first and this one put to the user after it, never over it.
  if (asking_) return;
  asking_ = true;
  // Questions queued by nested Admit calls while Ask runs are picked up by this same loop.
  while (!turns_.empty()) {
    const Turn turn = std::move(turns_.front());
    turns_.pop_front();
    Ask(turn.origin, turn.key, turn.question);
  }
  asking_ = false;
}

void OriginPolicy::Ask(const std::string& origin, const std::string& key,
                       const std::shared_ptr<Question>& question) {
  // The prompt runs an event loop of its own while it waits, in which more pages may join.
  const auto anyone_waiting = [question] {
    return std::any_of(question->begin(), question->end(),
                       [](const Waiting& waiting) { return waiting.page.waiting(); });
  };
  OriginAnswer answer = OriginAnswer::kWithdrawn;
  // A page may join just as the prompt is withdrawn for the others; the user is then asked again
  // on its behalf.
  while (anyone_waiting()) {
    answer = prompt_->AskOrigin(origin, anyone_waiting);
    if (answer != OriginAnswer::kWithdrawn) break;
  }
  // Closed before anybody is told, so a handshake that comes during the callbacks finds the stored
  // answer or opens a new question, and does not join one already settled.
  open_.erase(key);
  if (answer == OriginAnswer::kAlwaysAllow) RememberAllowedOrigin(ini_path_, origin);
  // "Always allow" is kept here as well, so it holds for this run even when the settings cannot be
  // written.
  if (answer != OriginAnswer::kWithdrawn) answered_[key] = answer != OriginAnswer::kDeny;
  const bool allowed = answer == OriginAnswer::kAllow || answer == OriginAnswer::kAlwaysAllow;
  const std::string reason = answer == OriginAnswer::kWithdrawn
                                 ? "the page left before the user answered"
                             : allowed ? ""
                                       : DeniedReason(origin);
  for (const Waiting& waiting : *question) waiting.decided(allowed, reason);
}

}  // namespace brisken::bridge
