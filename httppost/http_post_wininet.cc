// One HTTP POST over WinInet in asynchronous mode, the calling thread waiting for every step.
// WinInet's own thread runs the status callback, which only stores a handle or the outcome of a
// completion and signals an event. Every completion's outcome is checked before the next call:
// writing after a failed completion is not safe in every WinInet.
#include <windows.h>
#include <wininet.h>

#include <mutex>
#include <string>

#include "httppost/http_post.h"
#include "httppost/server_name.h"

namespace pellam {
namespace {

constexpr DWORD_PTR kConnectContext = 1;
constexpr DWORD_PTR kRequestContext = 2;
constexpr DWORD kFilePiece = 4096;
constexpr DWORD kReadAnnounced = 255;
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;

// What the callback hands to the waiting thread, and the buffers WinInet fills while a step is
// pending. Posts are serialised within the process, so one record serves them all; it outlives
// every post, so a completion that arrives after a time-out lands in memory that still exists.
struct Shared {
  std::mutex post;  // held for a whole post
  std::mutex mu;    // guards the members below against the callback
  HANDLE connect_event = nullptr;
  HANDLE request_event = nullptr;
  HINTERNET connect = nullptr;
  HINTERNET request = nullptr;
  bool failed = false;
  DWORD error = 0;

  char read_buffer[kReadAnnounced + 1];
  INTERNET_BUFFERSA out{};
  char file_buffer[kFilePiece];
  DWORD written = 0;
};

Shared& State() {
  static Shared* shared = new Shared;  // never destroyed: WinInet's thread may outlive the module's
  return *shared;
}

void CALLBACK StatusCallback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD) {
  Shared& s = State();
  const auto* result = static_cast<const INTERNET_ASYNC_RESULT*>(info);
  std::lock_guard<std::mutex> lock(s.mu);
  if (status == INTERNET_STATUS_HANDLE_CREATED && result != nullptr) {
    if (context == kConnectContext) {
      s.connect = reinterpret_cast<HINTERNET>(result->dwResult);
      if (s.connect_event != nullptr) SetEvent(s.connect_event);
    } else if (context == kRequestContext) {
      s.request = reinterpret_cast<HINTERNET>(result->dwResult);
    }
  } else if (status == INTERNET_STATUS_REQUEST_COMPLETE && context == kRequestContext &&
             result != nullptr) {
    s.failed = result->dwResult == 0;
    s.error = result->dwError;
    if (s.request_event != nullptr) SetEvent(s.request_event);
  }
}

std::string Failed(const char* step, DWORD code) {
  return std::string(step) + " failed, error " + std::to_string(static_cast<long>(code));
}

class Post {
 public:
  Post(const PostRequest& request, ReplyBuffer* reply) : request_(request), reply_(reply) {}
  ~Post() { Close(); }

  std::string Run();

 private:
  // Waits for the outcome of a call that returned `done`: at once when it completed, else for its
  // completion. Returns "" or the failure text of step.
  std::string Complete(const char* step, BOOL done);
  // Keeps the handle a call returned, or waits for the callback to hand it over into `slot`.
  // Returns "" or the failure text of step.
  std::string Opened(const char* step, HINTERNET handle, HANDLE event, HINTERNET Shared::*slot);
  std::string Write(const char* data, DWORD size);
  std::string OpenFile(int64_t* size);
  void Close();

  const PostRequest& request_;
  ReplyBuffer* reply_;
  Shared& s_ = State();
  HINTERNET session_ = nullptr;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  const DWORD timeout_ms_ = static_cast<DWORD>(StepTimeoutMs());
};

std::string Post::Complete(const char* step, BOOL done) {
  if (done) return "";
  const DWORD code = GetLastError();
  if (code != ERROR_IO_PENDING) return Failed(step, code);
  if (WaitForSingleObject(s_.request_event, timeout_ms_) != WAIT_OBJECT_0) {
    return std::string(step) + " timeout";
  }
  std::lock_guard<std::mutex> lock(s_.mu);
  return s_.failed ? Failed(step, s_.error) : "";
}

std::string Post::Opened(const char* step, HINTERNET handle, HANDLE event,
                         HINTERNET Shared::*slot) {
  if (handle == nullptr) {
    const DWORD code = GetLastError();
    if (code != ERROR_IO_PENDING) return Failed(step, code);
    if (WaitForSingleObject(event, timeout_ms_) != WAIT_OBJECT_0) {
      return std::string(step) + " timeout";
    }
  }
  std::lock_guard<std::mutex> lock(s_.mu);
  if (handle != nullptr) s_.*slot = handle;
  if (s_.failed) return Failed(step, s_.error);
  return s_.*slot != nullptr ? "" : Failed(step, ERROR_INTERNET_INTERNAL_ERROR);
}

std::string Post::Write(const char* data, DWORD size) {
  while (size > 0) {
    ResetEvent(s_.request_event);
    s_.written = 0;
    std::string error =
        Complete("InternetWriteFile", InternetWriteFile(s_.request, data, size, &s_.written));
    if (!error.empty()) return error;
    if (s_.written == 0 || s_.written > size) return Failed("InternetWriteFile", ERROR_WRITE_FAULT);
    data += s_.written;
    size -= s_.written;
  }
  return "";
}

std::string Post::OpenFile(int64_t* size) {
  file_ = CreateFileA(request_.file_path.c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  LARGE_INTEGER length{};
  if (file_ == INVALID_HANDLE_VALUE || GetFileType(file_) != FILE_TYPE_DISK ||
      !GetFileSizeEx(file_, &length)) {
    return kCannotOpenFile;
  }
  *size = length.QuadPart;
  return "";
}

std::string Post::Run() {
  ServerAddress address;
  std::string path;
  if (!ParseServerName(request_.server, &address) || !RequestPath(request_.page, &path)) {
    return Failed("InternetConnect", ERROR_INTERNET_INVALID_URL);
  }
  const INTERNET_PORT port = static_cast<INTERNET_PORT>(
      address.port != 0
          ? address.port
          : (request_.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT));
  const DWORD flags = kRequestFlags | (request_.secure ? INTERNET_FLAG_SECURE : 0);

  {
    std::lock_guard<std::mutex> lock(s_.mu);
    s_.connect_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    s_.request_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    s_.connect = s_.request = nullptr;
    s_.failed = false;
    s_.error = 0;
    if (s_.connect_event == nullptr || s_.request_event == nullptr) {
      return Failed("InternetOpen", GetLastError());
    }
  }

  session_ =
      InternetOpenA("Pellam", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC);
  if (session_ == nullptr) return Failed("InternetOpen", GetLastError());
  if (InternetSetStatusCallback(session_, StatusCallback) == INTERNET_INVALID_STATUS_CALLBACK) {
    return Failed("InternetSetStatusCallback", GetLastError());
  }

  std::string error = Opened("InternetConnect",
                             InternetConnectA(session_, address.host.c_str(), port, nullptr,
                                              nullptr, INTERNET_SERVICE_HTTP, 0, kConnectContext),
                             s_.connect_event, &Shared::connect);
  if (!error.empty()) return error;
  ResetEvent(s_.request_event);
  error = Opened("HttpOpenRequest",
                 HttpOpenRequestA(s_.connect, "POST", path.c_str(), nullptr, nullptr, nullptr,
                                  flags, kRequestContext),
                 s_.request_event, &Shared::request);
  if (!error.empty()) return error;

  int64_t file_size = 0;
  if (request_.with_file) {
    error = OpenFile(&file_size);
    if (!error.empty()) return error;
  }
  const std::string& body = request_.body;
  INTERNET_BUFFERSA in{};
  in.dwStructSize = sizeof in;
  in.dwBufferTotal = static_cast<DWORD>(body.size() + (request_.with_file ? file_size + 1 : 0));
  ResetEvent(s_.request_event);
  error = Complete("HttpSendRequestEx",
                   HttpSendRequestExA(s_.request, &in, nullptr, 0, kRequestContext));
  if (!error.empty()) return error;

  error = Write(body.data(), static_cast<DWORD>(body.size()));
  // The file goes in pieces, never more than its size when the post began; one that shrank
  // meanwhile ends the post.
  for (int64_t left = file_size; error.empty() && left > 0;) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(left < kFilePiece ? left : kFilePiece);
    if (!ReadFile(file_, s_.file_buffer, want, &got, nullptr)) {
      return Failed("InternetWriteFile", ERROR_READ_FAULT);
    }
    if (got == 0) return Failed("InternetWriteFile", ERROR_HANDLE_EOF);
    error = Write(s_.file_buffer, got);
    left -= got;
  }
  if (error.empty() && request_.with_file) error = Write("\x04", 1);
  if (!error.empty()) return error;

  ResetEvent(s_.request_event);
  error = Complete("HttpEndRequest",
                   HttpEndRequestA(s_.request, nullptr, HSR_INITIATE, kRequestContext));
  if (!error.empty()) return error;

  for (;;) {
    s_.out = INTERNET_BUFFERSA{};
    s_.out.dwStructSize = sizeof s_.out;
    s_.out.lpvBuffer = s_.read_buffer;
    s_.out.dwBufferLength = kReadAnnounced;
    ResetEvent(s_.request_event);
    error = Complete("InternetReadFileEx",
                     InternetReadFileExA(s_.request, &s_.out, 0, kRequestContext));
    if (!error.empty()) return error;
    if (s_.out.dwBufferLength == 0) break;
    reply_->Append(s_.read_buffer, s_.out.dwBufferLength);
  }
  // WinInet ends the reply quietly when the server closes the connection early; a reply shorter
  // than the length its server announced is a cut one, never a success.
  DWORD announced = 0;
  DWORD size = sizeof announced;
  if (HttpQueryInfoA(s_.request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &announced,
                     &size, nullptr) &&
      reply_->length() < static_cast<int64_t>(announced)) {
    return Failed("InternetReadFileEx", ERROR_INTERNET_CONNECTION_ABORTED);
  }
  return kNoError;
}

void Post::Close() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  if (session_ != nullptr) InternetSetStatusCallback(session_, nullptr);
  HINTERNET request, connect;
  {
    std::lock_guard<std::mutex> lock(s_.mu);
    request = s_.request;
    connect = s_.connect;
    s_.request = s_.connect = nullptr;
  }
  if (request != nullptr) InternetCloseHandle(request);
  if (connect != nullptr) InternetCloseHandle(connect);
  if (session_ != nullptr) InternetCloseHandle(session_);
  std::lock_guard<std::mutex> lock(s_.mu);
  if (s_.connect_event != nullptr) CloseHandle(s_.connect_event);
  if (s_.request_event != nullptr) CloseHandle(s_.request_event);
  s_.connect_event = s_.request_event = nullptr;
}

}  // namespace

std::string PerformHttpPost(const PostRequest& request, ReplyBuffer* reply) {
  reply->Clear();
  std::lock_guard<std::mutex> lock(State().post);
  std::string error;
  {
    Post post(request, reply);
    error = post.Run();
  }
  if (error != kNoError) reply->Clear();
  return error;
}

}  // namespace pellam
