#include "core/transfer/file_transmitter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/config/file_helpers.h"
#include "core/transfer/protocol.h"
#include "core/transfer/reply_reader.h"
#include "platform/fs.h"

namespace brisken::transfer {
namespace {

// Reads exactly n bytes unless the file ends or fails first; "" or the system's description.
std::string ReadExactly(int fd, std::string* buffer, size_t n) {
  buffer->resize(n);
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::read(fd, buffer->data() + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::strerror(errno);
    if (got == 0) return "the file became shorter while it was being sent";
    done += static_cast<size_t>(got);
  }
  return "";
}

}  // namespace

bool FileTransmitter::TransmitFile(const std::string& remote_name, const TransmitSource& step,
                                   std::string* message, std::string* location,
                                   const std::string& transaction_guid) {
  if (state_.chunk_files) {
    return TransmitFileInChunks(remote_name, step, message, location, transaction_guid);
  }
  CurrentTransferSize = step.size;
  if (!config::FileExists(step.local_path)) {
    *message = kFileNotFound;
    return false;
  }
  clsHTTP.FileToSend = step.local_path;
  clsHTTP.PostPage = kWriteFilePage;
  if (!clsHTTP.SendFile(remote_name, message, transaction_guid)) return false;
  if (!UploadSucceeded(clsHTTP.Response, message)) return false;
  *location = FieldValue(clsHTTP.Response, "Location");
  BytesDone += CurrentTransferSize;
  return true;
}

void FileTransmitter::ChunkDone(int64_t n) {
  if (clsHTTP_Progress) clsHTTP_Progress(100);
  state_.env->ProcessPendingEvents();
  BytesDone += n;
}

bool FileTransmitter::TransmitFileInChunks(const std::string& remote_name,
                                           const TransmitSource& step, std::string* message,
                                           std::string* location,
                                           const std::string& transaction_guid) {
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
  platform::ScopedFd source(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (source.get() < 0 || ::fstat(source.get(), &st) != 0) {
    *message = kChunkFileError;
    return false;
  }
  // The extension of the file's own name: a dot in a folder name is no extension.
  const std::string extension = config::ExtensionOf(config::FileNameOf(path));
  const int64_t length = st.st_size;
  std::string buffer;

  int64_t n = std::min(length, kChunkSize);
  std::string error = ReadExactly(source.get(), &buffer, static_cast<size_t>(n));
  if (!error.empty()) {
    *message = "Transmit Error:" + error;
    return false;
  }
  std::string chunk = WriteChunkFile(folder, buffer, extension);
  if (chunk.empty()) {
    *message = kChunkFileError;
    return false;
  }
  int64_t sent = n;
  CurrentTransferSize = n;
  clsHTTP.FileToSend = chunk;
  clsHTTP.PostPage = kWriteFilePage;
  if (!clsHTTP.SendFile(remote_name, message, transaction_guid)) return false;
  ChunkDone(n);
  if (!UploadSucceeded(clsHTTP.Response, message)) return false;
  *location = FieldValue(clsHTTP.Response, "Location");

  while (sent < length) {
    n = std::min(length - sent, kChunkSize);
    error = ReadExactly(source.get(), &buffer, static_cast<size_t>(n));
    if (!error.empty()) {
      *message = "Transmit Error:" + error;
      return false;
    }
    chunk = WriteChunkFile(folder, buffer, extension);
    if (chunk.empty()) {
      *message = kChunkFileError;
      return false;
    }
    CurrentTransferSize = n;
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
    sent += n;
  }
  return true;
}

std::string FileTransmitter::PrepareChunkDirectory() {
  if (state_.session_folder.empty()) return "";
  const std::string folder = platform::JoinPath(state_.session_folder, kChunkFolderName);
  if (!config::FolderExists(folder)) ::mkdir(folder.c_str(), 0700);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  platform::DeletePlainFiles(folder);
  return folder + "/";
}

std::string FileTransmitter::WriteChunkFile(const std::string& folder, const std::string& bytes,
                                            const std::string& extension) {
  const std::string name = folder + "Chunk" + extension;
  // The last chunk's file is overwritten in place rather than deleted and made anew: thousands of
  // chunks would otherwise cost an inode each. A link or anything but a plain file is replaced.
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) {
    ::unlink(name.c_str());
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd < 0) return "";
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  bool ok = done == bytes.size() && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok ? name : "";
}

}  // namespace brisken::transfer
