// The POSIX calls of the three files of the logic that have not moved onto the platform layer yet
// (the assignment writer, the MIE files and the file transmitter), forced into them on Windows
// only. It goes away when they use platform/ like the rest.
#pragma once

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef S_ISLNK
#define S_ISLNK(mode) false
#endif

inline int mkdir(const char* path, int) { return ::_mkdir(path); }
inline int lstat(const char* path, struct stat* st) { return ::stat(path, st); }
inline int fchmod(int, int) { return 0; }
inline int fsync(int fd) { return ::_commit(fd); }

inline int mkostemp(char* name_template, int flags) {
  if (::_mktemp_s(name_template, std::strlen(name_template) + 1) != 0) return -1;
  return ::_open(name_template, flags | _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY,
                 _S_IREAD | _S_IWRITE);
}

inline long pwrite(int fd, const void* data, size_t n, long long offset) {
  if (::_lseeki64(fd, offset, SEEK_SET) < 0) return -1;
  return ::_write(fd, data, static_cast<unsigned>(n));
}
inline long pread(int fd, void* data, size_t n, long long offset) {
  if (::_lseeki64(fd, offset, SEEK_SET) < 0) return -1;
  return ::_read(fd, data, static_cast<unsigned>(n));
}
