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

std::string Canonical(const std::string& origin) {
  std::string text = Lower(origin);
  if (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

bool IsPageOrigin(const std::string& page_origin) {
  const std::string origin = Canonical(page_origin);
  const size_t sep = origin.find("://");
  if (sep == std::string::npos || sep == 0) return false;
  const std::string rest = origin.substr(sep + 3);
  if (rest.empty()) return false;
  return std::none_of(rest.begin(), rest.end(), [](unsigned char c) {
    return c <= ' ' || c == '/' || c == '?' || c == '#' || c == '@' || c >= 0x7f;
  });
}

bool IsLoopbackHost(const std::string& host, uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  if (host.size() <= suffix.size() ||
      host.compare(host.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string name = Lower(host.substr(0, host.size() - suffix.size()));
  return name == "127.0.0.1" || name == "[::1]" || name == "localhost";
}

bool SameOrigin(const std::string& a, const std::string& b) { return Canonical(a) == Canonical(b); }

bool OriginPolicy::Admit(const std::string& origin, const WaitingPage& page, std::string* reason) {
  if (origin.empty()) {
    *reason = "no Origin header";
    return false;
  }
  if (!IsPageOrigin(origin)) {
    *reason = "origin '" + origin + "' is not a page origin";
    return false;
  }
  for (const std::string& allowed : LoadBridgeSettings(ini_path_, defaults_path_).allowed_origins)
    if (SameOrigin(allowed, origin)) return true;
  const std::string key = Canonical(origin);
  auto known = answered_.find(key);
  if (known == answered_.end()) {
    if (prompt_ == nullptr) {
      *reason = "not on the allow-list (to allow it: brisken-cli bridge allow " + origin + ")";
      return false;
    }
    page.asking();
    const OriginAnswer answer = prompt_->AskOrigin(origin, page.waiting);
    if (answer == OriginAnswer::kWithdrawn) {
      *reason = "the page left before the user answered";
      return false;
    }
    if (answer == OriginAnswer::kAlwaysAllow) RememberAllowedOrigin(ini_path_, origin);
    known = answered_.emplace(key, answer != OriginAnswer::kDeny).first;
  }
  if (!known->second) *reason = "origin '" + origin + "' was denied by the user";
  return known->second;
}

}  // namespace brisken::bridge
