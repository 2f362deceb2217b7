#include "httppost/post_record.h"

#include "httppost/http_post.h"

namespace pellam {
namespace {

// The error text lives in a buffer of this size, its terminating NUL included.
constexpr size_t kErrorBuffer = 512;

}  // namespace

void PostRecord::Post(bool with_file) {
  PostRequest request;
  request.server = server.value_or("");
  request.page = page.value_or("");
  request.body = data.value_or("");
  request.with_file = with_file;
  request.file_path = file.value_or("");
  request.secure = secure == 1;
  std::string error;
  if (with_file && !file) {
    reply_.Clear();
    error = kCannotOpenFile;
  } else {
    error = PerformHttpPost(request, &reply_);
  }
  if (error.size() >= kErrorBuffer) error.resize(kErrorBuffer - 1);
  error_ = error;
}

void PostRecord::CleanUp() {
  server.reset();
  page.reset();
  data.reset();
  file.reset();
  error_.reset();
  reply_.Clear();
}

}  // namespace pellam
