/*
 * Wraps OpenSSL's incremental SHA-256 and turns digests into lower-case hex; whole files go
 * through the range reader shared with the other checksum.
 */
#include "server/sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>

#include "server/range_sum.h"

namespace dataup {

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }

Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

void Sha256::Update(const char* data, size_t len) { EVP_DigestUpdate(ctx_, data, len); }

std::string Sha256::Hex() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx_, md, &len);
  return LowerHex(md, len);
}

std::string LowerHex(const unsigned char* bytes, size_t n) {
  std::string hex;
  // Two digits and the terminating null: byte 0x0a becomes "0a", its leading zero kept.
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    hex += two;
  }
  return hex;
}

std::string Sha256Of(const std::string& bytes) {
  Sha256 sha;
  sha.Update(bytes.data(), bytes.size());
  return sha.Hex();
}

std::string FileSha256(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "";
  // Only the length is taken here. The path is opened again for reading, and a file that has
  // shrunk by then gives "".
  off_t size = ::lseek(fd, 0, SEEK_END);
  ::close(fd);
  return size < 0 ? "" : FileRangeSum(path, 0, size, SumKind::kSha256);
}

}  // namespace dataup
