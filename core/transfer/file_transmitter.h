// Sending one local file to the server for the transfer window: whole in one request, or in
// chunks of 32,768 bytes (the first written, the rest appended) when the page's ChunkFiles
// setting is on. Each chunk is copied into the session folder's "Chunks" folder and posted from
// there, so no request carries more than one chunk and no file is ever held whole in memory.
// The source's identity is noted before its first byte and compared after its last: a file that
// changed meanwhile is reported, so that the step sends it again rather than store it torn.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/transfer/cls_comm.h"

namespace brisken::transfer {

inline constexpr int64_t kChunkSize = 32768;
inline constexpr char kChunkFolderName[] = "Chunks";
inline constexpr char kFileNotFound[] = "File Not Found";
inline constexpr char kNoChunkDirectory[] = "Cannot create temporary chunk directory";
inline constexpr char kChunkFileError[] = "Transmit Error: Cannot open source or create chunk file";
inline constexpr char kChangedWhileSent[] = " changed while it was being sent";
// The most of a source's extension that a chunk file's name takes.
inline constexpr size_t kMaxChunkExtension = 32;

// The file an upload step sends.
struct TransmitSource {
  std::string local_path;
  int64_t size = 0;
};

class FileTransmitter {
 public:
  // http: the window's request poster, its ServerName and Secure already set, which also lets
  // pending events run after each chunk; session_folder: where the chunk folder goes.
  FileTransmitter(clsComm& http, std::string session_folder, bool chunk_files)
      : session_folder(std::move(session_folder)), chunk_files(chunk_files), clsHTTP(http) {}

  std::string session_folder;
  bool chunk_files = true;

  // Bytes of completed transfers in the current upload, and the size of the one under way.
  int64_t BytesDone = 0;
  int64_t CurrentTransferSize = 0;

  // The window's progress handler, called with 100 after each chunk.
  std::function<void(int16_t percent)> clsHTTP_Progress;

  // True with the server's "Location" of the stored file and *sent the bytes it holds, or false
  // with a message.
  bool TransmitFile(const std::string& remote_name, const TransmitSource& step,
                    std::string* message, std::string* location,
                    const std::string& transaction_guid, int64_t* sent = nullptr);
  // The emptied chunk folder with a trailing "/", or "" when it cannot be made.
  std::string PrepareChunkDirectory();
  // Writes bytes to "Chunk" + extension in folder, replacing the last chunk; "" on failure.
  std::string WriteChunkFile(const std::string& folder, const std::string& bytes,
                             const std::string& extension);

 private:
  bool TransmitWhole(const std::string& remote_name, const TransmitSource& step,
                     std::string* message, std::string* location,
                     const std::string& transaction_guid, int64_t* sent);
  bool TransmitInChunks(const std::string& remote_name, const TransmitSource& step,
                        std::string* message, std::string* location,
                        const std::string& transaction_guid, int64_t* sent);
  void ChunkDone(int64_t n);

  clsComm& clsHTTP;
};

}  // namespace brisken::transfer
