// A stand-in for the HTTP poster component that a test scripts: the k-th post can fail with a
// transport error, lose its reply after the server has acted on it, or be answered by a canned
// reply; every other post goes to a real poster (the reference server over HTTP) or, without one,
// is answered from the canned replies per page.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/transfer/async_ctl_factory.h"

namespace brisken::testing {

class ScriptedPoster : public transfer::AsyncCtlFactory {
 public:
  // One post as the component saw it.
  struct Post {
    std::string page, body;
    bool with_file = false;
  };

  // real: where unscripted posts go; nullptr answers them from Answer() or as unreachable.
  explicit ScriptedPoster(transfer::AsyncCtlFactory* real = nullptr) : real_(real) {}

  // The k-th post (1-based, counted over all pages) reports error and reaches nobody.
  void FailPost(int k, const std::string& error) { fail_[k] = error; }
  // The k-th post reaches the server, which acts on it, but its reply is lost on the way back.
  void DropReply(int k) { drop_[k] = true; }
  // Posts to page are answered with reply (when no real poster is given).
  void Answer(const std::string& page, const std::string& reply) { answers_[page] = reply; }
  // Creating the component fails with message.
  std::string create_error;
  // The component leaves the caller's error buffer untouched, as a careless one might.
  bool silent_error_text = false;

  pellam::IAsyncCtl* Create(std::string* message) override;

  std::vector<Post> posts;
  // Pages of the posts in order, without "/dataup/".
  std::vector<std::string> Pages() const;

 private:
  friend class ScriptedCtl;
  // Performs post number posts.size() and fills *error and *reply.
  void Perform(const Post& post, const std::string& server, bool secure, const std::string& file,
               std::string* error, std::string* reply);

  transfer::AsyncCtlFactory* real_;
  std::map<int, std::string> fail_;
  std::map<int, bool> drop_;
  std::map<std::string, std::string> answers_;
};

}  // namespace brisken::testing
