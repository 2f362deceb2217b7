#include "server/sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>

namespace dataup {

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }

Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

void Sha256::Update(const char* data, size_t len) { EVP_DigestUpdate(ctx_, data, len); }

std::string Sha256::Hex() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx_, md, &len);
  std::string hex;
  char two[3];
  for (unsigned int i = 0; i < len; ++i) {
    std::snprintf(two, sizeof two, "%02x", md[i]);
    hex += two;
  }
  return hex;
}

std::string Sha256Of(const std::string& bytes) {
  Sha256 sha;
  sha.Update(bytes.data(), bytes.size());
  return sha.Hex();
}

std::string FdRangeSha256(int fd, long long offset, long long len) {
  Sha256 sha;
  char buf[65536];
  long long left = len;
  while (left > 0) {
    ssize_t n =
        ::pread(fd, buf, static_cast<size_t>(std::min<long long>(left, sizeof buf)), offset);
    if (n <= 0) break;
    sha.Update(buf, static_cast<size_t>(n));
    offset += n;
    left -= n;
  }
  return left == 0 ? sha.Hex() : "";
}

std::string FileRangeSha256(const std::string& path, long long offset, long long len) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "";
  std::string hex = FdRangeSha256(fd, offset, len);
  ::close(fd);
  return hex;
}

std::string FileSha256(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "";
  off_t size = ::lseek(fd, 0, SEEK_END);
  ::close(fd);
  return size < 0 ? "" : FileRangeSha256(path, 0, size);
}

}  // namespace dataup
