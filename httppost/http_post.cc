/*
 * Streams one request through a process-wide libcurl multi handle and turns the outcome into a
 * text. PerformHttpPost takes the lock, sets up a Transfer and drives the handle in a loop;
 * libcurl calls ReadBody, SeekBody, ReceiveHeader and ReceiveBody from inside that loop, on the
 * calling thread. The callbacks move the step and renew the time of last activity, which the loop
 * reads to detect a stall and name the step at fault. The Transfer lives on the stack, so the easy
 * handle must leave the multi handle before the function returns.
 */
#include "httppost/http_post.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "httppost/server_name.h"

namespace pellam {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kFilePiece = 4096;
constexpr long kUploadBuffer = 256 * 1024;

// WinInet and system error numbers, so that a reported code reads the same on every platform.
constexpr long kErrorNotEnoughMemory = 8;
constexpr long kErrorReadFault = 30;
constexpr long kErrorHandleEof = 38;
constexpr long kInternetTimeout = 12002;
constexpr long kInternetInternalError = 12004;
constexpr long kInternetInvalidUrl = 12005;
constexpr long kInternetNameNotResolved = 12007;
constexpr long kInternetCannotConnect = 12029;
constexpr long kInternetConnectionAborted = 12030;
constexpr long kInternetConnectionReset = 12031;
constexpr long kInternetInvalidCa = 12045;
constexpr long kHttpInvalidServerResponse = 12152;
constexpr long kInternetSecurityChannelError = 12157;

// Several libcurl codes share one number, and a code without a case here becomes 12004, so the
// number alone does not identify the libcurl failure.
long WinInetCode(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return kInternetInvalidUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kInternetNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return kInternetCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return kInternetTimeout;
    case CURLE_SSL_CONNECT_ERROR:
      return kInternetSecurityChannelError;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      return kInternetInvalidCa;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return kInternetConnectionReset;
    case CURLE_PARTIAL_FILE:
      return kInternetConnectionAborted;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
      return kHttpInvalidServerResponse;
    case CURLE_OUT_OF_MEMORY:
      return kErrorNotEnoughMemory;
    default:
      return kInternetInternalError;
  }
}

// The step of the exchange a failure is charged to.
enum class Step { kConnect, kSend, kEnd, kRead };

const char* StepText(Step step) {
  switch (step) {
    case Step::kConnect:
      return "InternetConnect";
    case Step::kSend:
      return "InternetWriteFile";
    case Step::kEnd:
      return "HttpEndRequest";
    case Step::kRead:
      return "InternetReadFileEx";
  }
  return "InternetConnect";
}

// The request body as one stream: the text, the file, then the 0x04 trailer.
struct Body {
  // Borrowed from the request, which must stay unchanged until the transfer ends.
  const std::string* text = nullptr;
  bool with_file = false;
  int fd = -1;
  int64_t file_size = 0;
  int64_t pos = 0;  // position in the whole stream
  // Set when the file cannot be read to its expected end; PerformHttpPost reports it in preference
  // to libcurl's own result.
  long read_error = 0;

  // A text of 10 bytes with a 5-byte file gives 16, and an empty file still adds 1 for the
  // trailer. This is also the length announced to the server, so ReadBody must deliver exactly
  // this many bytes.
  int64_t total() const {
    return static_cast<int64_t>(text->size()) + (with_file ? file_size + 1 : 0);
  }
  bool done() const { return pos >= total(); }
};

// State shared by the callbacks and the polling loop. It needs no lock of its own because both run
// on the thread that called PerformHttpPost.
struct Transfer {
  Body body;
  ReplyBuffer* reply = nullptr;
  Step step = Step::kConnect;
  Clock::time_point last_activity = Clock::now();
  void Touch() { last_activity = Clock::now(); }
};

// Fills the buffer from wherever pos stands, crossing from text to file to trailer within one call
// if there is room. With text "ab", a 5-byte file and room for 4, the first call gives 2 text and
// 2 file bytes, the second 3 file bytes and the trailer, leaving pos at 8.
size_t ReadBody(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  Body& b = t->body;
  t->Touch();
  if (t->step == Step::kConnect) t->step = Step::kSend;
  const size_t room = size * count;
  const int64_t text_size = static_cast<int64_t>(b.text->size());
  size_t n = 0;
  if (b.pos < text_size) {
    n = std::min<size_t>(room, static_cast<size_t>(text_size - b.pos));
    std::memcpy(buffer, b.text->data() + b.pos, n);
    b.pos += static_cast<int64_t>(n);
  }
  // The file goes in pieces of at most 4 KB and never more than its size when the post began.
  while (b.with_file && n < room && b.pos < text_size + b.file_size) {
    size_t want = std::min<size_t>(
        {room - n, kFilePiece, static_cast<size_t>(text_size + b.file_size - b.pos)});
    ssize_t got = ::read(b.fd, buffer + n, want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      b.read_error = got < 0 ? kErrorReadFault : kErrorHandleEof;  // shrank while being sent
      return CURL_READFUNC_ABORT;
    }
    n += static_cast<size_t>(got);
    b.pos += got;
  }
  // When the file's last byte fills the buffer exactly, the trailer waits for the next call.
  if (b.with_file && n < room && b.pos == text_size + b.file_size) {
    buffer[n++] = '\x04';
    b.pos += 1;
  }
  // The last bytes are now in libcurl's hands, so a later failure counts as waiting for the
  // answer.
  if (b.done()) t->step = Step::kEnd;
  return n;
}

// A reused connection that the server closed meanwhile makes libcurl send the body again.
int SeekBody(void* user, curl_off_t offset, int origin) {
  auto* t = static_cast<Transfer*>(user);
  Body& b = t->body;
  // An offset equal to the total is valid and means nothing is left to send.
  if (origin != SEEK_SET || offset < 0 || offset > b.total()) return CURL_SEEKFUNC_CANTSEEK;
  int64_t text_size = static_cast<int64_t>(b.text->size());
  if (b.with_file) {
    // The file offset must agree with pos. With 10 text bytes and a 5-byte file, offset 3 rewinds
    // the file to 0, 12 moves it to 2, and 16, past the trailer, leaves it at 5.
    int64_t in_file = std::clamp<int64_t>(offset - text_size, 0, b.file_size);
    if (::lseek(b.fd, in_file, SEEK_SET) != in_file) return CURL_SEEKFUNC_FAIL;
  }
  b.pos = offset;
  t->step = Step::kSend;
  t->Touch();
  return CURL_SEEKFUNC_OK;
}

// The header bytes are dropped; their arrival matters only as progress and as the start of the
// reading step.
size_t ReceiveHeader(char*, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->step = Step::kRead;
  t->Touch();
  return size * count;
}

// Reports the full count whatever Append does with the bytes, because libcurl treats a smaller
// count as a write error and ends the transfer.
size_t ReceiveBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->step = Step::kRead;
  t->Touch();
  t->reply->Append(data, size * count);
  return size * count;
}

// The URL of the request, or false when the server name or page could redirect it.
bool BuildUrl(const PostRequest& request, std::string* url) {
  ServerAddress address;
  std::string path;
  if (!ParseServerName(request.server, &address) || !RequestPath(request.page, &path)) return false;
  *url = std::string(request.secure ? "https://" : "http://") + address.host +
         (address.port == 0 ? "" : ":" + std::to_string(address.port)) + path;
  return true;
}

// The process's connection cache lives in one multi handle, kept for the life of the library.
struct SharedMulti {
  SharedMulti() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi = curl_multi_init();
  }
  ~SharedMulti() {
    // The multi handle has to go before libcurl's global state does.
    curl_multi_cleanup(multi);
    curl_global_cleanup();
  }
  // Held for a whole post, since a multi handle must not be used by two threads at once.
  std::mutex mu;
  CURLM* multi;
};

SharedMulti& Shared() {
  static SharedMulti shared;
  return shared;
}

}  // namespace

std::string PerformHttpPost(const PostRequest& request, ReplyBuffer* reply) {
  reply->Clear();
  SharedMulti& shared = Shared();
  std::lock_guard<std::mutex> lock(shared.mu);

  std::string url;
  if (!BuildUrl(request, &url)) {
    return "InternetConnect failed, error " + std::to_string(kInternetInvalidUrl);
  }
  Transfer t;
  t.reply = reply;
  t.body.text = &request.body;
  if (request.with_file) {
    t.body.with_file = true;
    t.body.fd = ::open(request.file_path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // Only a regular file has a size that can be announced as part of the body length.
    if (t.body.fd < 0 || ::fstat(t.body.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (t.body.fd >= 0) ::close(t.body.fd);
      return kCannotOpenFile;
    }
    t.body.file_size = st.st_size;
  }
  const int timeout_ms = StepTimeoutMs();

  CURL* easy = curl_easy_init();
  if (easy == nullptr) {
    if (t.body.fd >= 0) ::close(t.body.fd);
    return "InternetConnect failed, error " + std::to_string(kErrorNotEnoughMemory);
  }
  // No content type and no "Expect: 100-continue": the body follows the headers at once.
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type:");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.total()));
  curl_easy_setopt(easy, CURLOPT_READFUNCTION, ReadBody);
  curl_easy_setopt(easy, CURLOPT_READDATA, &t);
  curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, SeekBody);
  curl_easy_setopt(easy, CURLOPT_SEEKDATA, &t);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, ReceiveHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, ReceiveBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Pellam");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_ms));
  curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBuffer);
  // libcurl leaves this variable to its command-line tool; the component honours it too, so that
  // a site (or a test) can name the certificate authorities it trusts.
  if (const char* bundle = std::getenv("CURL_CA_BUNDLE"); bundle != nullptr && *bundle != '\0') {
    curl_easy_setopt(easy, CURLOPT_CAINFO, bundle);
  }

  CURLcode result = CURLE_OK;
  bool finished = false, timed_out = false;
  curl_multi_add_handle(shared.multi, easy);
  t.Touch();
  while (!finished) {
    int running = 0;
    curl_multi_perform(shared.multi, &running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(shared.multi, &queued)) {
      // The result must be copied out here, as the message does not survive removal of the handle.
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
        finished = true;
        result = msg->data.result;
      }
    }
    if (finished) break;
    if (t.step == Step::kConnect) {
      long sent = 0;
      curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &sent);
      // A request size above zero shows that sending has begun even if ReadBody has not run; an
      // empty body goes straight to waiting for the answer.
      if (sent > 0) t.step = t.body.done() ? Step::kEnd : Step::kSend;
    }
    auto idle =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.last_activity);
    // Measures silence, not total duration: a long transfer may continue while the callbacks keep
    // renewing last_activity.
    if (idle.count() >= timeout_ms) {
      timed_out = true;
      break;
    }
    // Sleeps at most 50 ms, less near the limit: with a 15000 ms limit and 14980 ms idle, it waits
    // 20.
    int wait = static_cast<int>(std::min<int64_t>(50, timeout_ms - idle.count()));
    curl_multi_poll(shared.multi, nullptr, 0, std::max(wait, 1), nullptr);
  }
  // Detach first, then clean up; the header list and the descriptor must outlive the easy handle
  // that uses them.
  curl_multi_remove_handle(shared.multi, easy);
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
  if (t.body.fd >= 0) ::close(t.body.fd);

  std::string error;
  // A failed file read aborts the transfer, so libcurl's result would only say that a callback
  // stopped it; the read error has the real cause.
  if (t.body.read_error != 0) {
    error = "InternetWriteFile failed, error " + std::to_string(t.body.read_error);
  } else if (timed_out || result == CURLE_OPERATION_TIMEDOUT) {
    error = std::string(StepText(t.step)) + " timeout";
  } else if (result != CURLE_OK) {
    error = std::string(StepText(t.step)) + " failed, error " + std::to_string(WinInetCode(result));
  }
  if (!error.empty()) {
    // Part of the reply may have arrived before the failure, and the caller must not see it.
    reply->Clear();
    return error;
  }
  return kNoError;
}

}  // namespace pellam
