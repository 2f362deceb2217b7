// Reads the body of a file-carrying request as it arrives: the tagged fields up to the file key
// ("File:" or "Blob:"), then the raw bytes, which go to a sink without ever being held whole. The
// last byte is held back until the body ends, because it must be the 0x04 trailer and is not part
// of the file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "server/fields.h"

namespace dataup {

class UploadBody {
 public:
  // key: "File" or "Blob". on_fields sees the fields before it once; returning false discards the
  // bytes that follow. on_data receives the file bytes in order.
  UploadBody(std::string key, std::function<bool(const std::vector<Field>&)> on_fields,
             std::function<void(const char*, size_t)> on_data);

  void Feed(const char* data, size_t len);

  // After the last Feed: did the file key arrive, and did the body end with 0x04?
  bool saw_key() const { return in_data_; }
  bool trailer_ok() const { return has_last_ && last_ == '\x04'; }
  // Bytes received behind the file key, the held-back last byte not counted.
  long long data_bytes() const { return data_bytes_ - (has_last_ ? 1 : 0); }
  // Set when the fields grew past any sensible size without reaching the file key.
  bool too_long() const { return too_long_; }

 private:
  void Data(const char* data, size_t len);

  std::string marker_;
  std::function<bool(const std::vector<Field>&)> on_fields_;
  std::function<void(const char*, size_t)> on_data_;
  std::string head_;
  size_t pos_ = 0;
  bool in_data_ = false;
  bool accepted_ = false;
  bool too_long_ = false;
  bool has_last_ = false;
  char last_ = 0;
  long long data_bytes_ = 0;
};

}  // namespace dataup
