/*
 * Implements the component's control interface in memory and routes each post through the owning
 * ScriptedPoster. A control gathers the server, page, body and file from its setters, and a
 * perform call hands them to the owner, which records the post and decides the error text and
 * reply. The control keeps both for its getters until the next post or CleanUp. Controls hold a
 * plain pointer to the poster, so it must outlive them.
 */
#include "tests/support/scripted_poster.h"

#include <algorithm>
#include <atomic>

#include "core/transfer/poster_calls.h"

namespace brisken::testing {

class ScriptedCtl final : public pellam::IAsyncCtl {
 public:
  explicit ScriptedCtl(ScriptedPoster* owner) : owner_(owner) {}

  pellam::HResult QueryInterface(const pellam::Guid& iid, void** object) override {
    if (iid == pellam::kIidIAsyncCtl || iid == pellam::kIidIUnknown) {
      *object = this;
      AddRef();
      return pellam::kOk;
    }
    *object = nullptr;
    return pellam::kNoInterface;
  }
  // The count starts at 1, so whoever called Create already owns a reference, and the matching
  // Release deletes the control.
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  pellam::HResult get_Version(int16_t* v) override {
    *v = 304;
    return pellam::kOk;
  }
  pellam::HResult get_PostResult(char* b, int32_t s, int32_t* l) override {
    return Copy("", b, s, l);
  }
  pellam::HResult put_ServerName(const char* v) override { return Set(&server_, v); }
  pellam::HResult put_PostPage(const char* v) override { return Set(&page_, v); }
  pellam::HResult put_PostData(const char* v) override { return Set(&body_, v); }
  pellam::HResult put_FileToSend(const char* v) override { return Set(&file_, v); }
  pellam::HResult put_Secure(int16_t v) override {
    // Only exactly 1 turns this on; other values, -1 included, turn it off.
    secure_ = v == 1;
    return pellam::kOk;
  }
  pellam::HResult PerformPost() override { return Perform(false); }
  pellam::HResult PerformFilePost() override { return Perform(true); }
  pellam::HResult get_ErrorMessage(char* b, int32_t s, int32_t* l) override {
    if (owner_->silent_error_text) return pellam::kOk;
    return Copy(error_, b, s, l);
  }
  pellam::HResult CleanUp() override {
    server_.clear();
    page_.clear();
    body_.clear();
    file_.clear();
    error_.clear();
    reply_.clear();
    return pellam::kOk;
  }
  pellam::HResult get_ResultLength(int32_t* v) override {
    *v = static_cast<int32_t>(reply_.size());
    return pellam::kOk;
  }
  pellam::HResult get_ResultByte(int16_t o, int16_t* v) override { return get_ResultData(o, v); }
  // Offsets outside the reply read as 0. The cast to uint8_t keeps high bytes positive: 0xFF reads
  // as 255, not -1.
  pellam::HResult get_ResultData(int32_t o, int16_t* v) override {
    *v = o >= 0 && static_cast<size_t>(o) < reply_.size()
             ? static_cast<uint8_t>(reply_[static_cast<size_t>(o)])
             : 0;
    return pellam::kOk;
  }

 private:
  static pellam::HResult Set(std::string* field, const char* v) {
    *field = v ? v : "";
    return pellam::kOk;
  }
  // Reports the full length even when the text is cut: "abcdef" into a buffer of 4 sets *l to 6
  // and writes "abc" and a NUL.
  static pellam::HResult Copy(const std::string& text, char* b, int32_t s, int32_t* l) {
    if (l) *l = static_cast<int32_t>(text.size());
    if (b && s > 0) {
      size_t n = std::min<size_t>(text.size(), static_cast<size_t>(s) - 1);
      text.copy(b, n);
      b[n] = '\0';
    }
    return pellam::kOk;
  }
  pellam::HResult Perform(bool with_file) {
    // Returns kOk whatever happened; a failed post shows only in the error text.
    owner_->Perform({page_, body_, with_file}, server_, secure_, with_file ? file_ : "", &error_,
                    &reply_);
    return pellam::kOk;
  }

  ScriptedPoster* owner_;
  std::atomic<uint32_t> refs_{1};
  std::string server_, page_, body_, file_, error_, reply_;
  bool secure_ = false;
};

pellam::IAsyncCtl* ScriptedPoster::Create(std::string* message) {
  if (!create_error.empty()) {
    *message = create_error;
    return nullptr;
  }
  return new ScriptedCtl(this);
}

std::vector<std::string> ScriptedPoster::Pages() const {
  std::vector<std::string> out;
  // "/dataup/WriteFile.asp" gives "WriteFile.asp". Without a slash, npos + 1 wraps to 0 and the
  // whole page is kept.
  for (const Post& p : posts) out.push_back(p.page.substr(p.page.rfind('/') + 1));
  return out;
}

void ScriptedPoster::Perform(const Post& post, const std::string& server, bool secure,
                             const std::string& file, std::string* error, std::string* reply) {
  // Recorded before any outcome is chosen, so failed posts count too and the first post has k = 1.
  posts.push_back(post);
  const int k = static_cast<int>(posts.size());
  reply->clear();
  // Checked ahead of the real poster and the canned answers, so a scripted failure reaches
  // neither.
  if (auto it = fail_.find(k); it != fail_.end()) {
    *error = it->second;
    return;
  }
  if (real_ == nullptr) {
    auto it = answers_.find(post.page);
    if (it == answers_.end()) {
      *error = "InternetConnect failed, error 12029";
      return;
    }
    *error = transfer::kNoError;
    *reply = it->second;
  } else {
    std::string create_message;
    transfer::AsyncCtlRef ctl(real_->Create(&create_message));
    if (ctl.get() == nullptr) {
      *error = create_message;
      return;
    }
    // The file pointer is null for a plain post, which is how the request tells the two kinds
    // apart.
    transfer::PostRequest request{server, post.page, secure, post.body,
                                  post.with_file ? &file : nullptr};
    *error = transfer::PerformPostOn(ctl.get(), request);
    int32_t total = 0;
    if (*error == transfer::kNoError) *reply = transfer::KeptReply(ctl.get(), &total);
    ctl->CleanUp();
  }
  // Runs after the post was carried out, so the server has already acted; a post that failed by
  // itself keeps its own error.
  if (drop_.count(k) > 0 && *error == transfer::kNoError) {
    *error = "InternetReadFileEx failed, error 12030";
    reply->clear();
  }
}

}  // namespace brisken::testing
