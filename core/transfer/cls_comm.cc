/*
 * Sends a text body, alone or with a file behind it, through an AsyncCtl and keeps the server's
 * reply. The public senders build or pass on the body and hand it to Post, which creates one
 * component per request, repeats failed posts on it and lets ReadReply fetch the answer. PostPage
 * and Response are shared between requests: PostPage must be right before a send, which Request
 * sees to itself, and Response must be read before the next success replaces it.
 */
#include "core/transfer/cls_comm.h"

#include "core/transfer/poster_calls.h"
#include "core/transfer/protocol.h"
#include "platform/fs.h"

namespace brisken::transfer {

bool clsComm::Post(const std::string& body, const std::string* file, int max_attempts,
                   std::string* message) {
  attempts_ = 0;
  AsyncCtlRef ctl;
  for (int attempt = 1; attempt <= max_attempts; ++attempt) {
    if (ctl.get() == nullptr) {
      ctl.reset(factory_->Create(message));
      if (ctl.get() == nullptr) return false;
    }
    ++attempts_;
    std::string error = PerformPostOn(ctl.get(), {ServerName, PostPage, Secure, body, file});
    // Only a failed post is repeated. A reply that ReadReply turns down ends the request at once,
    // because the post itself has already gone through.
    if (error == kNoError) return ReadReply(ctl.get(), message);
    *message = error;
    // The next attempt uses the same component, so this attempt's state is cleaned up first.
    ctl->CleanUp();
  }
  return false;
}

bool clsComm::ReadReply(pellam::IAsyncCtl* ctl, std::string* message) {
  int32_t length = 0;
  std::string reply = KeptReply(ctl, &length);
  // Reading on past what the component kept would fill the reply with zeros and pass a damaged
  // export on as if it were whole.
  if (length > KeptReplyBytes()) {
    *message = "Reply too large: " + std::to_string(length) + " bytes, at most " +
               std::to_string(KeptReplyBytes()) + " can be read";
    ctl->CleanUp();
    return false;
  }
  // Response changes only here, after the size check, so a failed request leaves the earlier reply
  // in place.
  Response = std::move(reply);
  ctl->CleanUp();
  *message = kOkMessage;
  return true;
}

bool clsComm::SendFile(const std::string& remote_name, std::string* message,
                       const std::string& transaction_guid) {
  const int64_t size = platform::FileSizeOf(FileToSend).value_or(0);
  const std::string body = WriteFileBody(remote_name, transaction_guid, size);
  RaiseProgress(12);
  if (!Post(body, &FileToSend, kFileAttempts, message)) return false;
  RaiseProgress(100);
  PumpEvents();
  return true;
}

bool clsComm::SendData(const std::string& body, std::string* message) {
  RaiseProgress(12);
  if (!Post(body, nullptr, 1, message)) return false;
  RaiseProgress(100);
  return true;
}

clsComm::Reply clsComm::Request(const std::string& page, const std::string& body) {
  Reply reply;
  PostPage = page;
  reply.ok = SendData(body, &reply.message);
  // After a failure Response still holds an earlier request's reply, so reply.body stays empty
  // instead.
  if (reply.ok) reply.body = Response;
  return reply;
}

bool clsComm::AppendFileOnServer(const std::string& location, const std::string& chunk_path,
                                 int64_t bytes_sent, std::string* message,
                                 const std::string& transaction_guid) {
  const int64_t size = platform::FileSizeOf(chunk_path).value_or(0);
  const std::string body = AppendToFileBody(location, transaction_guid, bytes_sent, size);
  // Unlike SendFile this raises no progress and pumps no events; the chunk loop does both in
  // ChunkDone.
  return Post(body, &chunk_path, kFileAttempts, message);
}

}  // namespace brisken::transfer
