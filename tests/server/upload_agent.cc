// upload_agent SERVER FILE: one agent's whole upload transaction through the poster component, as
// the transfer window sends it: begin, the file in 32 KB chunks (WriteFile, then AppendToFile),
// InsertImage, commit. Prints "TRANSACTION LOCATION" and exits 0 when every step succeeded; else
// names the failed step on stderr and exits 1. Load tests start many of these at once.
#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "httppost/pellam.h"

namespace {

// The largest piece one post carries: a 70000-byte file goes as 32768, 32768 and 4464 bytes.
constexpr size_t kChunk = 32768;

// Holds one poster control for the whole transaction. Each Post overwrites reply_, so a field
// needed later must be copied out with Field() before the next Post.
class Agent {
 public:
  // Loads the library, asks it for the class factory and has that create the control. If a step
  // fails, ctl_ stays null and ok() is false; Post uses ctl_ without checking, so ok() must be
  // tested first. The library is left loaded because ctl_ runs code inside it.
  explicit Agent(std::string server) : server_(std::move(server)) {
    void* lib = dlopen(PELLAM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    auto get = lib ? reinterpret_cast<pellam::DllGetClassObjectFn>(dlsym(lib, "DllGetClassObject"))
                   : nullptr;
    pellam::IClassFactory* factory = nullptr;
    if (get && get(&pellam::kClsidAsyncCtl, &pellam::kIidIClassFactory,
                   reinterpret_cast<void**>(&factory)) == pellam::kOk) {
      factory->CreateInstance(nullptr, pellam::kIidIAsyncCtl, reinterpret_cast<void**>(&ctl_));
      factory->Release();
    }
  }
  ~Agent() {
    if (ctl_) ctl_->Release();
  }
  bool ok() const { return ctl_ != nullptr; }

  // Posts and checks "Status:SUCCESS"; the reply fields are kept for Field().
  bool Post(const std::string& page, const std::string& body, const std::string& file = "") {
    // The same control serves every post, so each one starts with CleanUp and sets all the
    // properties again.
    ctl_->CleanUp();
    ctl_->put_ServerName(server_.c_str());
    ctl_->put_PostPage(("/dataup/" + page).c_str());
    ctl_->put_Secure(0);
    ctl_->put_PostData(body.c_str());
    if (file.empty()) {
      ctl_->PerformPost();
    } else {
      ctl_->put_FileToSend(file.c_str());
      ctl_->PerformFilePost();
    }
    char error[600];
    int32_t len = 0;
    ctl_->get_ErrorMessage(error, sizeof error, &len);
    reply_.clear();
    int32_t n = 0;
    ctl_->get_ResultLength(&n);
    // The control hands out the reply one byte at a time, each in a 16-bit value; the cast brings
    // it back to a char.
    for (int32_t i = 0; i < n; ++i) {
      int16_t b = 0;
      ctl_->get_ResultData(i, &b);
      reply_ += static_cast<char>(b);
    }
    // Two separate checks: the control's own error text, and the status the server wrote in its
    // reply. A post that went through can still carry a refusal.
    if (std::string(error) != "No Error" || Field("Status") != "SUCCESS") {
      std::fprintf(stderr, "upload_agent: %s: %s %s\n", page.c_str(), error,
                   Field("ErrorMessage").c_str());
      return false;
    }
    return true;
  }

  // Steps from tab to tab and compares the key only at the start of a field, so a value containing
  // "Status:" is not mistaken for one. In "Status:SUCCESS\tLocation:a\t", Location is found at 15
  // with its tab at 25, and the value is 25-15-8-1 = 1 character from 24. The first match wins; a
  // field without a closing tab is ignored, and a missing one gives "".
  std::string Field(const std::string& key) const {
    size_t at = 0;
    while (at < reply_.size()) {
      size_t tab = reply_.find('\t', at);
      if (tab == std::string::npos) break;
      if (reply_.compare(at, key.size() + 1, key + ":") == 0) {
        return reply_.substr(at + key.size() + 1, tab - at - key.size() - 1);
      }
      at = tab + 1;
    }
    return "";
  }

 private:
  std::string server_;
  pellam::IAsyncCtl* ctl_ = nullptr;
  std::string reply_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: upload_agent SERVER FILE\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  const std::string bytes = all.str();
  // The chunk file is named after FILE, so agents running at the same time each need their own
  // FILE path.
  const std::string chunk_path = std::string(argv[2]) + ".chunk";
  Agent agent(argv[1]);
  // A file that cannot be read also ends up here, as its bytes are empty.
  if (!agent.ok() || bytes.empty()) {
    std::fprintf(stderr, "upload_agent: no poster or an empty file\n");
    return 1;
  }
  if (!agent.Post("BeginAttachmentTransaction.asp", "Code:BEGINTRANS\t")) return 1;
  const std::string txn = agent.Field("TransactionGUID");
  std::string location;
  // sent is both the offset of this chunk and the size the server should already hold. For 70000
  // bytes, WriteFile sends FileSize 32768, then AppendToFile sends CurrSize 32768 with BlobSize
  // 32768, and CurrSize 65536 with BlobSize 4464.
  for (size_t sent = 0; sent < bytes.size(); sent += kChunk) {
    std::string chunk = bytes.substr(sent, kChunk);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Post has it read.
    std::ofstream(chunk_path, std::ios::binary | std::ios::trunc) << chunk;
    bool ok = sent == 0 ? agent.Post("WriteFile.asp",
                                     "FileName:load.jpg\tTransactionGUID:" + txn +
                                         "\tFileSize:" + std::to_string(chunk.size()) + "\tFile:",
                                     chunk_path)
                        : agent.Post("AppendToFile.asp",
                                     "sLocation:" + location + "\tTransactionGUID:" + txn +
                                         "\tCurrSize:" + std::to_string(sent) +
                                         "\tBlobSize:" + std::to_string(chunk.size()) + "\tBlob:",
                                     chunk_path);
    if (!ok) return 1;
    // Only the first reply's location is kept; every append, InsertImage and the printed line
    // refer to it.
    if (sent == 0) location = agent.Field("Location");
  }
  std::remove(chunk_path.c_str());
  // The transaction's GUID doubles as the image's GUID, and FileSize is now the whole file, not a
  // chunk.
  if (!agent.Post("InsertImage.asp", "GUID:" + txn + "\tAssignmentGUID:A\tTransactionGUID:" + txn +
                                         "\tWorkerGUID:W\tWorkerTypeID:1\tCaption:load\tFileSize:" +
                                         std::to_string(bytes.size()) + "\tLocation:" + location +
                                         "\t")) {
    return 1;
  }
  if (!agent.Post("CommitAttachmentTransaction.asp", "TransactionGUID:" + txn + "\t")) return 1;
  std::printf("%s %s\n", txn.c_str(), location.c_str());
  return 0;
}
