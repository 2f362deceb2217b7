// Who may open the door. A handshake goes on only when its Host names this loopback listener (a
// page whose host name was re-pointed at 127.0.0.1 sends its own name and is refused) and its
// Origin is allowed: listed in the settings, or allowed by the user when asked. Answers are kept:
// "Allow" and "Deny" for as long as the process runs, "Always allow" in the settings.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace brisken::bridge {

enum class OriginAnswer {
  kAllow,
  kDeny,
  kAlwaysAllow,
  kWithdrawn,  // the page went away before the user answered; it is asked again next time
};

// The page behind one handshake while its origin is decided.
struct WaitingPage {
  // Tells the page that the user is being asked, so that it waits for the answer. UI thread.
  std::function<void()> asking = [] {};
  // False once the page has gone. Any thread.
  std::function<bool()> waiting = [] { return true; };
};

// Asks the user whether a page from origin may use the agent ("Allow / Deny / Always allow").
// Called on the UI thread; returns after the user has answered, or with kWithdrawn once
// page_waiting() turns false.
class OriginPrompt {
 public:
  virtual ~OriginPrompt() = default;
  virtual OriginAnswer AskOrigin(const std::string& origin,
                                 const std::function<bool()>& page_waiting) = 0;
};

// True when host (the Host header) is 127.0.0.1, [::1] or localhost with exactly this port.
bool IsLoopbackHost(const std::string& host, uint16_t port);

// scheme "://" host [":" port] and nothing after it (a trailing "/" aside): what a browser sends
// for a real page.
bool IsPageOrigin(const std::string& origin);

// Origins compare without regard to case; a trailing "/" is not part of an origin.
bool SameOrigin(const std::string& a, const std::string& b);

class OriginPolicy {
 public:
  // Called once with the decision about one handshake; reason says why a refusal happened.
  using Decided = std::function<void(bool allowed, const std::string& reason)>;

  // ini_path: the settings file holding the allow-list; defaults_path: the file of defaults
  // beneath it, or "" (see LoadBridgeSettings). prompt: nullptr when there is nobody to ask (no
  // display); unknown origins are then refused.
  OriginPolicy(std::string ini_path, OriginPrompt* prompt, std::string defaults_path = "")
      : ini_path_(std::move(ini_path)), defaults_path_(std::move(defaults_path)), prompt_(prompt) {}

  // Decides for one handshake, asking the user about an origin not seen before; decided runs at
  // once, or when the user has answered. A missing or opaque ("null") origin is always refused.
  // One question is open per origin: a later handshake from it is told so and waits for the same
  // answer, and the question is withdrawn only once every page waiting on it has gone. Questions
  // about other origins wait their turn, and one whose pages all left meanwhile is never shown.
  // UI thread only.
  void Admit(const std::string& origin, WaitingPage page, Decided decided);

 private:
  struct Waiting {
    WaitingPage page;
    Decided decided;
  };
  using Question = std::vector<Waiting>;

  // Asks the user on behalf of everybody waiting on question, then tells each of them.
  void Ask(const std::string& origin, const std::string& key,
           const std::shared_ptr<Question>& question);

  std::string ini_path_;
  std::string defaults_path_;
  OriginPrompt* prompt_;
  std::map<std::string, bool> answered_;  // lower-cased origin -> allowed, for this process
  std::map<std::string, std::shared_ptr<Question>> open_;  // lower-cased origin -> its question
  // Questions put to the user one at a time, in the order their origins came.
  struct Turn {
    std::string origin;
    std::string key;
    std::shared_ptr<Question> question;
  };
  std::deque<Turn> turns_;
  bool asking_ = false;
};

}  // namespace brisken::bridge
