// SHA-256 of bytes as they pass, and of stored files, as lower-case hex.
#pragma once

#include <cstddef>
#include <string>

struct evp_md_ctx_st;

namespace dataup {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const char* data, size_t len);
  // Ends the digest; call once.
  std::string Hex();

 private:
  evp_md_ctx_st* ctx_;
};

std::string Sha256Of(const std::string& bytes);
std::string LowerHex(const unsigned char* bytes, size_t n);
// Hex SHA-256 of a whole file; "" when it cannot be read.
std::string FileSha256(const std::string& path);

}  // namespace dataup
