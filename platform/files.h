// Files the program reads and writes for itself: sources it sends, chunk and part files in its
// session folder, and deliveries it lands in folders of other programs. Every file is opened
// binary; no open waits on a FIFO or a device; a write that matters can be flushed to the disk,
// and a finished file is renamed into place so that a reader never sees it half written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_probe.h"

namespace brisken::platform {

// A regular file open for reading.
class InputFile {
 public:
  // nullptr with *error (the system's description, without the name) when path is not a regular
  // file that can be read.
  static std::unique_ptr<InputFile> Open(const std::string& path, std::string* error);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Reads up to n bytes; the count read (0 at the end), or -1 with *error.
  int64_t Read(char* buffer, size_t n, std::string* error);
  // What the open file is now.
  std::optional<FileStamp> Stamp() const;

 private:
  explicit InputFile(int fd) : fd_(fd) {}
  int fd_;
};

// A file open for writing.
class OutputFile {
 public:
  enum class Mode {
    kCreateNew,  // fails when the name is taken
    kReuse,      // a plain file of that name is written over from its start (SetSize then cuts
                 // what is left of it); a link or anything else is removed first, never followed
  };
  static std::unique_ptr<OutputFile> Open(const std::string& path, Mode mode, std::string* error);
  // A new file with a hidden name of its own in folder, made from name; *path gets that name.
  static std::unique_ptr<OutputFile> CreateHidden(const std::string& folder,
                                                  const std::string& name, std::string* path,
                                                  std::string* error);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Write(const char* data, size_t n, std::string* error);
  bool Write(const std::string& data, std::string* error) {
    return Write(data.data(), data.size(), error);
  }
  // Makes the file size bytes long.
  bool SetSize(int64_t size, std::string* error);
  // Puts what was written on the disk.
  bool Flush(std::string* error);
  // Closes the file; false when the system reports a late write error.
  bool Close(std::string* error);

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  int fd_;
};

// Makes one folder level; true when path is a folder afterwards.
bool MakeFolder(const std::string& path);
// Removes a file (never a folder); errors are ignored.
void RemoveFile(const std::string& path);
// Gives from the name to, replacing a file of that name. False with *error.
bool RenameReplacing(const std::string& from, const std::string& to, std::string* error);
// Gives from the name to only while no file has it. False with *error; *taken tells that the
// name was taken.
bool RenameNoReplace(const std::string& from, const std::string& to, bool* taken,
                     std::string* error);
// Puts the names of folder (new files, renames) on the disk; errors are ignored where the file
// system cannot do it.
void FlushFolder(const std::string& folder);
// True when something, even a broken link, has the name path.
bool NameTaken(const std::string& path);

}  // namespace brisken::platform
