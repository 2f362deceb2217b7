#include "server/upload_body.h"

#include <string_view>

namespace dataup {
namespace {
constexpr size_t kMaxHead = 64 * 1024;
}

UploadBody::UploadBody(std::string key, std::function<bool(const std::vector<Field>&)> on_fields,
                       std::function<void(const char*, size_t)> on_data)
    : marker_(std::move(key) + ":"),
      on_fields_(std::move(on_fields)),
      on_data_(std::move(on_data)) {}

void UploadBody::Feed(const char* data, size_t len) {
  if (in_data_) {
    Data(data, len);
    return;
  }
  if (too_long_) return;
  head_.append(data, len);
  while (true) {
    std::string_view rest = std::string_view(head_).substr(pos_);
    if (rest.size() >= marker_.size()) {
      if (rest.substr(0, marker_.size()) == marker_) {
        in_data_ = true;
        accepted_ = on_fields_(SplitFields(head_.substr(0, pos_)));
        std::string tail = head_.substr(pos_ + marker_.size());
        head_.clear();
        Data(tail.data(), tail.size());
        return;
      }
    } else if (std::string_view(marker_).substr(0, rest.size()) == rest) {
      return;  // could still become the file key
    }
    size_t tab = head_.find('\t', pos_);
    if (tab == std::string::npos) {
      if (head_.size() > kMaxHead) too_long_ = true;
      return;
    }
    pos_ = tab + 1;
  }
}

void UploadBody::Data(const char* data, size_t len) {
  if (len == 0) return;
  data_bytes_ += static_cast<long long>(len);
  if (accepted_) {
    if (has_last_) on_data_(&last_, 1);
    on_data_(data, len - 1);
  }
  has_last_ = true;
  last_ = data[len - 1];
}

}  // namespace dataup
