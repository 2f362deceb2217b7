/*
 * Turns a request path into an open descriptor for a regular file below a root folder. The path is
 * first reduced as text, then resolved through symbolic links and compared with the resolved root,
 * and last checked for its type once open. The content type follows from the resolved name, so a
 * link is served with the type of its target.
 */
#include "server/static_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace dataup {
namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// The path below the folder that url names, "" for the folder itself.
std::string Reduce(const std::string& url) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The end of the string closes the last part like a slash would. "/a/./b/../c.css" gives
  // "a/c.css", and "/../x" gives "x", since ".." on an empty list does nothing.
  while (start <= url.size()) {
    size_t slash = url.find('/', start);
    if (slash == std::string::npos) slash = url.size();
    std::string part = url.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

}  // namespace

std::string ContentTypeOf(const std::string& name) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".d.ts", "application/typescript; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (const auto& [ending, type] : kTypes) {
    if (EndsWith(name, ending)) return type;
  }
  return "application/octet-stream";
}

int OpenStaticFile(const std::string& root, const std::string& url, long long* size,
                   std::string* content_type) {
  std::string real_root = RealPath(root);
  if (real_root.empty()) return -1;
  std::string path = RealPath(real_root + "/" + Reduce(url));
  // The slash after the root matters: with root "/srv/www", "/srv/www-old/a" would pass a bare
  // prefix test. The root itself is let through for its index page.
  if (path.empty() || (path != real_root && path.rfind(real_root + "/", 0) != 0)) return -1;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    // The index page may itself be a link, so it is resolved and tested again; a missing one
    // resolves to "" and fails the same test.
    path = RealPath(path + "/index.html");
    if (path.rfind(real_root + "/", 0) != 0) return -1;
  }
  // Checked on the open file: a FIFO or device must never be read, and nothing may block.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  // Type and length come from the descriptor that is returned, so replacing the name after the
  // open cannot change them.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  *size = st.st_size;
  *content_type = ContentTypeOf(path);
  return fd;
}

}  // namespace dataup
