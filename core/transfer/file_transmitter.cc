/*
 * Uploads one local file, either in a single request or as a first piece followed by appends, and
 * reports where the server stored it. TransmitFile picks the way; both ways note the file's stamp,
 * post through the shared clsHTTP, check the server's own verdict in Response and compare the
 * stamp again at the end. In chunks, each piece is read from the open source, written to one
 * reused chunk file and posted from there. The first reply's Location names the file that the
 * later pieces are appended to, so the pieces must go in order.
 */
#include "core/transfer/file_transmitter.h"

#include <optional>

#include "core/config/file_helpers.h"
#include "core/transfer/protocol.h"
#include "core/transfer/reply_reader.h"
#include "platform/file_probe.h"
#include "platform/files.h"
#include "platform/fs.h"

namespace brisken::transfer {
namespace {

// Reads exactly n bytes unless the file ends or fails first; "" or the system's description.
std::string ReadExactly(platform::InputFile& file, std::string* buffer, size_t n) {
  // The buffer is sized to exactly n, so a short last chunk leaves no bytes of the one before.
  // With n at 0 nothing is read and the result is "".
  buffer->resize(n);
  size_t done = 0;
  std::string error;
  while (done < n) {
    const int64_t got = file.Read(buffer->data() + done, n - done, &error);
    if (got < 0) return error;
    // A read of 0 bytes is the end of the file; without this check the loop would never finish on
    // a file that shrank.
    if (got == 0) return "the file became shorter while it was being sent";
    done += static_cast<size_t>(got);
  }
  return "";
}

// True when path is still the file whose stamp was before; else false with the message that says
// it changed.
bool Unchanged(const std::string& path, const platform::FileStamp& before, std::string* message) {
  // A file that can no longer be stamped gives an empty optional, which never equals before, so a
  // deleted file counts as changed.
  if (platform::StampOf(path) == before) return true;
  *message = path + kChangedWhileSent;
  return false;
}

}  // namespace

bool FileTransmitter::TransmitFile(const std::string& remote_name, const TransmitSource& step,
                                   std::string* message, std::string* location,
                                   const std::string& transaction_guid, int64_t* sent) {
  int64_t sent_here = 0;
  const bool ok =
      chunk_files
          ? TransmitInChunks(remote_name, step, message, location, transaction_guid, &sent_here)
          : TransmitWhole(remote_name, step, message, location, transaction_guid, &sent_here);
  // The caller's count is written only on success, and sent may be null. Location has no such
  // guard: after a chunk fails it can already hold the first chunk's answer.
  if (ok && sent) *sent = sent_here;
  return ok;
}

bool FileTransmitter::TransmitWhole(const std::string& remote_name, const TransmitSource& step,
                                    std::string* message, std::string* location,
                                    const std::string& transaction_guid, int64_t* sent) {
  CurrentTransferSize = step.size;
  // Taken before the post, so that a change made while the poster reads the file shows up in the
  // comparison afterwards.
  const std::optional<platform::FileStamp> before = platform::StampOf(step.local_path);
  if (!before || !config::FileExists(step.local_path)) {
    *message = kFileNotFound;
    return false;
  }
  // The step's size may be out of date; the stamp's size is the one that counts from here on.
  CurrentTransferSize = before->size;
  clsHTTP.FileToSend = step.local_path;
  clsHTTP.PostPage = kWriteFilePage;
  if (!clsHTTP.SendFile(remote_name, message, transaction_guid)) return false;
  // A post that went through can still carry the server's refusal in its reply.
  if (!UploadSucceeded(clsHTTP.Response, message)) return false;
  // The poster read the file on its own: an unchanged stamp says it sent what the stamp says.
  if (!Unchanged(step.local_path, *before, message)) return false;
  *location = FieldValue(clsHTTP.Response, "Location");
  *sent = before->size;
  BytesDone += before->size;
  return true;
}

void FileTransmitter::ChunkDone(int64_t n) {
  // The handler and the pumped events run before BytesDone grows, so BytesDone plus
  // CurrentTransferSize counts this chunk once while they run.
  if (clsHTTP_Progress) clsHTTP_Progress(100);
  clsHTTP.PumpEvents();
  BytesDone += n;
}

bool FileTransmitter::TransmitInChunks(const std::string& remote_name, const TransmitSource& step,
                                       std::string* message, std::string* location,
                                       const std::string& transaction_guid, int64_t* sent_out) {
  const std::string& path = step.local_path;
  if (!config::FileExists(path)) {
    *message = kFileNotFound;
    return false;
  }
  const std::string folder = PrepareChunkDirectory();
  if (folder.empty()) {
    *message = kNoChunkDirectory;
    return false;
  }
  std::string error;
  // The stamp comes from the open file and the final check from the path, so a file put in its
  // place under the same name during the upload can be noticed.
  std::unique_ptr<platform::InputFile> source = platform::InputFile::Open(path, &error);
  const std::optional<platform::FileStamp> before =
      source ? source->Stamp() : std::optional<platform::FileStamp>();
  if (!before) {
    *message = kChunkFileError;
    return false;
  }
  // The extension of the file's own name: a dot in a folder name is no extension.
  const std::string extension =
      config::ExtensionOf(config::FileNameOf(path)).substr(0, kMaxChunkExtension);
  const int64_t length = before->size;
  std::string buffer;

  int64_t sent = 0;
  // A file of 70,000 bytes goes out as 32,768, 32,768 and 4,464 bytes, at offsets 0, 32,768 and
  // 65,536. The test for 0 lets an empty file in for one pass, so that it is created on the server
  // too.
  while (sent == 0 || sent < length) {
    const int64_t n = std::min(length - sent, kChunkSize);
    error = ReadExactly(*source, &buffer, static_cast<size_t>(n));
    if (!error.empty()) {
      *message = "Transmit Error:" + error;
      return false;
    }
    // The chunk file is rewritten only after the previous post has returned, retries included,
    // because each attempt sends the file at this path.
    const std::string chunk = WriteChunkFile(folder, buffer, extension);
    if (chunk.empty()) {
      *message = kChunkFileError;
      return false;
    }
    CurrentTransferSize = n;
    if (sent == 0) {
      clsHTTP.FileToSend = chunk;
      clsHTTP.PostPage = kWriteFilePage;
      if (!clsHTTP.SendFile(remote_name, message, transaction_guid)) return false;
      ChunkDone(n);
      if (!UploadSucceeded(clsHTTP.Response, message)) return false;
      *location = FieldValue(clsHTTP.Response, "Location");
    } else {
      // The append page takes the stored file's location and the number of bytes already sent,
      // which is where this chunk belongs.
      clsHTTP.PostPage = kAppendToFilePage;
      std::string poster_message;
      if (!clsHTTP.AppendFileOnServer(*location, chunk, sent, &poster_message, transaction_guid)) {
        *message = "Append Error: " + poster_message;
        return false;
      }
      std::string server_message;
      if (!UploadSucceeded(clsHTTP.Response, &server_message)) {
        *message = "Append Error: " + server_message;
        return false;
      }
      ChunkDone(n);
    }
    sent += n;
    // For an empty file sent stays 0, and the loop condition alone would post it again without
    // end.
    if (length == 0) break;
  }
  if (!Unchanged(path, *before, message)) return false;
  *sent_out = sent;
  return true;
}

std::string FileTransmitter::PrepareChunkDirectory() {
  if (session_folder.empty()) return "";
  const std::string folder = platform::JoinPath(session_folder, kChunkFolderName);
  if (!platform::MakeFolder(folder)) return "";
  // Clears what an earlier file left behind: a chunk file with another extension would not be
  // written over.
  platform::DeletePlainFiles(folder);
  return folder + "/";
}

std::string FileTransmitter::WriteChunkFile(const std::string& folder, const std::string& bytes,
                                            const std::string& extension) {
  const std::string name = folder + "Chunk" + extension;
  // The last chunk's file is written over rather than deleted and made anew: thousands of chunks
  // would otherwise cost an inode each. A link or anything but a plain file is replaced.
  std::string error;
  std::unique_ptr<platform::OutputFile> file =
      platform::OutputFile::Open(name, platform::OutputFile::Mode::kReuse, &error);
  if (!file) return "";
  // A reused file can be longer than the new bytes. After a chunk of 32,768 bytes, one of 4,464
  // would keep 28,304 old bytes at its end without SetSize.
  const bool written =
      file->Write(bytes, &error) && file->SetSize(static_cast<int64_t>(bytes.size()), &error);
  // Close stands first so that it runs even after a failed write, and its own failure also makes
  // the chunk unusable.
  return file->Close(&error) && written ? name : "";
}

}  // namespace brisken::transfer
