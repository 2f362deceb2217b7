// Looking at files that other programs write into folders we watch: whether a writer still has
// one open, what it looks like now, and reading its end. No open here ever blocks: a FIFO or a
// device is refused before anything waits on it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace brisken::platform {

// What identifies one version of a file: the same stamp later means nobody has touched it since.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of a regular file (links followed); nullopt for anything else or when it is gone.
std::optional<FileStamp> StampOf(const std::string& path);

enum class WriterCheck {
  kNone,     // nobody has the file open for writing
  kWriting,  // some process has it open for writing, or holds an exclusive lock on it
  kUnknown,  // the system cannot tell here (a file system without leases, a file of another user)
};

// Asks the kernel whether any process has path open for writing: a read lease is granted only
// while no one does. The lease is given back at once; a writer that opens the file meanwhile is
// not held up. Writers that announce themselves with an exclusive lock count as writing too.
WriterCheck CheckForWriters(const std::string& path);

// Opens a regular file for reading, refusing FIFOs, devices and folders without waiting on them.
// Returns the descriptor, or -1 with *reason saying why (without the file name).
int OpenRegularForReading(const std::string& path, std::string* reason);
// The same as a stdio stream; nullptr with *reason.
std::FILE* OpenRegularStream(const std::string& path, std::string* reason);

// The last (up to) n bytes of a regular file. False with *error naming the file.
bool ReadTail(const std::string& path, size_t n, std::string* tail, std::string* error);

// True when both paths name the same existing folder (through links or different spellings).
bool SameFolder(const std::string& a, const std::string& b);

}  // namespace brisken::platform
