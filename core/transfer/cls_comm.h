// clsComm: one request to the server through a fresh AsyncCtl. File requests are tried up to four
// times in a row, text requests once; a failed post reports the component's error text, and the
// reply of the last successful request stays in Response until the next one succeeds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/transfer/async_ctl_factory.h"

namespace brisken::transfer {

inline constexpr char kOkMessage[] = "OK";
inline constexpr int kFileAttempts = 4;

class clsComm {
 public:
  // pump_events: lets pending events run after a file request; factory: where AsyncCtl instances
  // come from.
  clsComm(std::function<void()> pump_events, AsyncCtlFactory* factory)
      : pump_events_(std::move(pump_events)), factory_(factory) {}

  std::string ServerName;
  std::string FileToSend;
  std::string PostPage;
  std::string Response;  // one char per reply byte
  bool Secure = false;

  // Raised with 12 when SendFile or SendData starts and 100 when it has succeeded.
  std::function<void(int16_t percent)> Progress;

  // Posts FileToSend to PostPage behind "FileName:", "TransactionGUID:" and "FileSize:".
  bool SendFile(const std::string& remote_name, std::string* message,
                const std::string& transaction_guid);
  // What one request came back with: ok with the reply's bytes, or the reason it failed.
  struct Reply {
    bool ok = false;
    std::string body;
    std::string message;
  };
  // Posts body to page, once.
  Reply Request(const std::string& page, const std::string& body);
  // Posts body to PostPage, once.
  bool SendData(const std::string& body, std::string* message);
  // Posts the chunk file to PostPage as the next piece of the file at location.
  bool AppendFileOnServer(const std::string& location, const std::string& chunk_path,
                          int64_t bytes_sent, std::string* message,
                          const std::string& transaction_guid);

  // Number of posts made by the last request, retries included.
  int attempts() const { return attempts_; }
  // Lets pending events run, as after a file request.
  void PumpEvents() { pump_events_(); }

 private:
  // file: streamed behind body, or nullptr for a text request.
  bool Post(const std::string& body, const std::string* file, int max_attempts,
            std::string* message);
  bool ReadReply(pellam::IAsyncCtl* ctl, std::string* message);
  void RaiseProgress(int16_t percent) {
    if (Progress) Progress(percent);
  }

  std::function<void()> pump_events_;
  AsyncCtlFactory* factory_;
  int attempts_ = 0;
};

}  // namespace brisken::transfer
