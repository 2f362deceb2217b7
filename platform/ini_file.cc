#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/fs.h"

namespace brisken::platform {
namespace {

std::string TrimBlanks(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The section name of a "[name]" line, or nullopt for any other line.
std::optional<std::string> SectionOf(const std::string& line) {
  std::string t = TrimBlanks(line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  size_t close = t.find(']');
  if (close == std::string::npos) return std::nullopt;
  return TrimBlanks(t.substr(1, close - 1));
}

// Splits "key=value"; false for lines without '=' and comment lines.
bool SplitKey(const std::string& line, std::string* key, std::string* value) {
  std::string t = TrimBlanks(line);
  if (t.empty() || t[0] == ';') return false;
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  *key = TrimBlanks(t.substr(0, eq));
  *value = TrimBlanks(t.substr(eq + 1));
  return true;
}

// Reads the file's lines. A missing file reads as no lines; any other failure (no access, not a
// regular file, a read error) is false, so that a write never mistakes it for an empty file.
bool ReadLines(const std::string& path, std::vector<std::string>* lines) {
  const int fd = OpenRegularFile(path);
  if (fd < 0) return errno == ENOENT;
  ScopedFd closer(fd);
  std::string bytes;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.append(buf, static_cast<size_t>(n));
  }
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) lines->push_back(line);
  return true;
}

// Where a key is, or would go, in the lines of a file: its section's line, its own line, and the
// last line with content in the section; -1 for what is missing.
struct KeyPlace {
  long section_line = -1, key_line = -1, last_content = -1;

  // True when the key is there, spelt as given, with exactly that value.
  bool holds(const std::vector<std::string>& lines, const std::string& key,
             const std::string& value) const {
    std::string k, v;
    return key_line >= 0 && SplitKey(lines[key_line], &k, &v) && k == key && v == value;
  }
};

KeyPlace Locate(const std::vector<std::string>& lines, const std::string& section,
                const std::string& key) {
  KeyPlace p;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (auto name = SectionOf(lines[i])) {
      if (p.section_line >= 0) break;
      if (EqualsIgnoreCase(*name, section)) p.section_line = p.last_content = static_cast<long>(i);
      continue;
    }
    if (p.section_line < 0) continue;
    std::string k, v;
    if (SplitKey(lines[i], &k, &v) && EqualsIgnoreCase(k, key)) {
      p.key_line = static_cast<long>(i);
      break;
    }
    if (!TrimBlanks(lines[i]).empty()) p.last_content = static_cast<long>(i);
  }
  return p;
}

// Holds the lock that serializes writers of one INI file (a file beside it, since the INI file
// itself is replaced by every write). Readers need none: they see the old file or the new one.
class WriterLock {
 public:
  explicit WriterLock(const std::string& path)
      : fd_(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
      }
    }
  }
  ~WriterLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& default_value, size_t size,
                                    const std::string& path) {
  std::string result = default_value;
  std::vector<std::string> lines;
  if (ReadLines(path, &lines)) {
    bool in_section = false;
    for (const std::string& line : lines) {
      if (auto name = SectionOf(line)) {
        in_section = EqualsIgnoreCase(*name, section);
        continue;
      }
      std::string k, v;
      if (in_section && SplitKey(line, &k, &v) && EqualsIgnoreCase(k, key)) {
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
          v = v.substr(1, v.size() - 2);
        result = v;
        break;
      }
    }
  }
  if (size == 0) return "";
  if (result.size() > size - 1) result.resize(size - 1);
  return result;
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path) {
  // Rewriting a key with the value it holds changes nothing: spare the file, and the lock.
  std::vector<std::string> lines;
  if (ReadLines(path, &lines) && Locate(lines, section, key).holds(lines, key, value)) return true;

  std::error_code ec;
  if (!ParentOf(path).empty()) std::filesystem::create_directories(ParentOf(path), ec);
  // Read, change and replace under one lock: two writers must not both start from the same old
  // file, or the later rename loses the other's key.
  WriterLock lock(path);
  if (!lock.held()) return false;
  lines.clear();
  if (!ReadLines(path, &lines)) return false;  // a missing file is created, an unreadable one kept
  const bool crlf = !lines.empty() && !lines[0].empty() && lines[0].back() == '\r';
  const std::string eol = crlf ? "\r" : "";
  const std::string entry = key + "=" + value + eol;

  const KeyPlace place = Locate(lines, section, key);
  if (place.holds(lines, key, value)) return true;
  if (place.key_line >= 0) {
    lines[place.key_line] = entry;
  } else if (place.section_line >= 0) {
    lines.insert(lines.begin() + place.last_content + 1, entry);
  } else {
    lines.push_back("[" + section + "]" + eol);
    lines.push_back(entry);
  }

  // Write a new file beside the old one and rename it over: a failed write leaves the old file.
  const std::string tmp = path + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const std::string& line : lines) out << line << '\n';
    out.flush();
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace brisken::platform
