// A bare HTTP/1.1 client on one loopback connection, for what a well-behaved library never sends:
// bodies cut short, bytes one at a time, connections left idle for a long time.
#pragma once

#include <string>

namespace brisken::testing {

class RawConnection {
 public:
  // Connects to 127.0.0.1:port; ok() tells whether it worked.
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool ok() const { return fd_ >= 0; }
  bool Send(const std::string& bytes);
  // The request line and headers of a POST announcing content_length body bytes.
  bool SendHead(const std::string& path, long long content_length);
  // A whole POST.
  bool SendPost(const std::string& path, const std::string& body);
  // Reads one reply; false when the connection ends or timeout_ms pass without it.
  bool ReadReply(int* status, std::string* body, int timeout_ms = 60000);
  // Reads until what arrived contains text; false when the connection ends or timeout_ms pass.
  bool ReadUntil(const std::string& text, int timeout_ms = 60000);
  // True once the server has closed the connection, false when timeout_ms pass first.
  bool WaitClosed(int timeout_ms = 60000);
  void Close();

 private:
  // Reads more bytes into buffered_; false on end, error or time-out.
  bool Fill(int timeout_ms);

  int fd_ = -1;
  std::string buffered_;
};

// One POST on a fresh connection: the reply body, or "" when there was none.
std::string PostOnce(int port, const std::string& path, const std::string& body,
                     int* status = nullptr);

}  // namespace brisken::testing
