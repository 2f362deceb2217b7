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
  // The fields mostly arrive whole, with the first file bytes behind them: they are read where
  // they lie, and only a head still undecided is kept for the next piece.
  bool held = !head_.empty();
  if (held) head_.append(data, len);
  const std::string_view head = held ? std::string_view(head_) : std::string_view(data, len);
  auto keep = [&] {
    if (!held) head_.assign(data, len);
  };
  while (true) {
    std::string_view rest = head.substr(pos_);
    if (rest.size() >= marker_.size()) {
      if (rest.substr(0, marker_.size()) == marker_) {
        in_data_ = true;
        accepted_ = on_fields_(SplitFields(std::string(head.substr(0, pos_))));
        // The key was not whole before this piece, so the bytes behind it all lie in data.
        size_t from = pos_ + marker_.size() - (head.size() - len);
        std::string().swap(head_);
        Data(data + from, len - from);
        return;
      }
    } else if (std::string_view(marker_).substr(0, rest.size()) == rest) {
      keep();
      return;  // could still become the file key
    }
    size_t tab = head.find('\t', pos_);
    if (tab == std::string_view::npos) {
      keep();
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
