/*
 * Keeps a tree of keys as a flat list in one text file, where a key's place in the tree is just
 * its path. Each call loads the whole file afresh, so a Registry holds no state but the file name.
 * Changes go through Modify, which locks, loads, applies a callback and saves; lookups only load,
 * without the lock. That works because Save replaces the file by a rename, so a reader finds
 * either the old contents or the new.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/env.h"
#include "platform/fs.h"

namespace brisken::platform {
namespace {

// File format, one key per block:
//   [HKEY_CURRENT_USER\Software\Example]
//   "Name"="Value"
// Quotes, backslashes and line breaks inside names and values are escaped with a backslash.
struct Key {
  std::string path;
  // A vector, not a map, so that values keep the order in which they were first set, through
  // loading and saving alike.
  std::vector<std::pair<std::string, std::string>> values;
};
using Hive = std::vector<Key>;

// Keeps every name and value on one line, as Load reads line by line: a line break becomes
// backslash and n. Unquote undoes this.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

// Reads one quoted string starting at line[*pos] == '"'.
bool Unquote(const std::string& line, size_t* pos, std::string* out) {
  // On success *pos ends just past the closing quote, where Load expects the '=' after a name. On
  // failure *pos is unchanged, but *out may hold part of the text.
  if (*pos >= line.size() || line[*pos] != '"') return false;
  for (size_t i = *pos + 1; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\\' && i + 1 < line.size()) {
      char n = line[++i];
      *out += n == 'n' ? '\n' : n;
    } else if (c == '"') {
      *pos = i + 1;
      return true;
    } else {
      *out += c;
    }
  }
  return false;
}

// Trailing backslashes are dropped, so "Software\Example\" and "Software\Example" name the same
// key.
std::string Normalize(std::string key) {
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

Hive Load(const std::string& file) {
  Hive hive;
  // A missing file yields no lines and so an empty hive, which lets the first CreateKey start the
  // file.
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      hive.push_back({line.substr(1, line.size() - 2), {}});
      continue;
    }
    size_t pos = 0;
    std::string name, value;
    // Value lines before the first key, and lines that do not parse, are skipped; the next Save
    // therefore leaves them out.
    if (hive.empty() || !Unquote(line, &pos, &name)) continue;
    if (pos >= line.size() || line[pos] != '=') continue;
    ++pos;
    if (!Unquote(line, &pos, &value)) continue;
    hive.back().values.emplace_back(name, value);
  }
  return hive;
}

bool Save(const std::string& file, const Hive& hive) {
  const std::string tmp = file + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const Key& key : hive) {
      out << '[' << key.path << "]\n";
      for (const auto& [name, value] : key.values)
        out << '"' << Escape(name) << "\"=\"" << Escape(value) << "\"\n";
    }
    // Flushing here brings write errors to light before the rename, so a failed write does not
    // replace the old file.
    if (!out.flush()) return false;
  }
  return std::rename(tmp.c_str(), file.c_str()) == 0;
}

// The pointer leads into the hive's vector, so adding or erasing keys invalidates it.
Key* Find(Hive& hive, const std::string& path) {
  for (Key& key : hive)
    if (EqualsIgnoreCase(key.path, path)) return &key;
  return nullptr;
}

// Holds the registry's lock file for one read-modify-write.
class HiveLock {
 public:
  explicit HiveLock(const std::string& file) {
    std::error_code ec;
    std::filesystem::create_directories(ParentOf(file), ec);
    // The lock is on a separate file because Save replaces the data file: a lock on that would
    // stay with the old one.
    fd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~HiveLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};

// The callback returns false to mean that nothing was changed; the file is then not rewritten and
// the caller gets false. The lock is declared first, so it is held until Save has finished.
template <typename Change>
bool Modify(const std::string& file, Change change) {
  HiveLock lock(file);
  Hive hive = Load(file);
  if (!change(hive)) return false;
  return Save(file, hive);
}

}  // namespace

Registry Registry::ForUser() { return Registry(Env::Default()->RegistryFile()); }

bool Registry::KeyExists(const std::string& key) const {
  Hive hive = Load(file_);
  return Find(hive, Normalize(key)) != nullptr;
}

bool Registry::CreateKey(const std::string& key) {
  const std::string path = Normalize(key);
  return Modify(file_, [&](Hive& hive) {
    // Parents first, so that every prefix is a key of its own.
    for (size_t pos = 0; pos != std::string::npos;) {
      // For "A\B\C" the prefixes are "A", "A\B" and, once no backslash is left, the whole path,
      // after which the loop ends. Existing keys are left alone.
      pos = path.find('\\', pos + 1);
      std::string prefix = path.substr(0, pos);
      if (!Find(hive, prefix)) hive.push_back({prefix, {}});
    }
    return true;
  });
}

bool Registry::DeleteKey(const std::string& key) {
  const std::string path = Normalize(key);
  // The added backslash limits the prefix match to real descendants: deleting "A\B" takes "A\B\C"
  // along but not "A\BC".
  const std::string below = ToUpperAscii(path) + "\\";
  return Modify(file_, [&](Hive& hive) {
    size_t before = hive.size();
    std::erase_if(hive, [&](const Key& k) {
      return EqualsIgnoreCase(k.path, path) || ToUpperAscii(k.path).starts_with(below);
    });
    return hive.size() != before;
  });
}

bool Registry::SetValue(const std::string& key, const std::string& name, const std::string& value) {
  return Modify(file_, [&](Hive& hive) {
    Key* k = Find(hive, Normalize(key));
    if (!k) return false;
    for (auto& [n, v] : k->values) {
      if (EqualsIgnoreCase(n, name)) {
        // Only the value is replaced; the name keeps the spelling and position it was first stored
        // with.
        v = value;
        return true;
      }
    }
    k->values.emplace_back(name, value);
    return true;
  });
}

bool Registry::DeleteValue(const std::string& key, const std::string& name) {
  return Modify(file_, [&](Hive& hive) {
    Key* k = Find(hive, Normalize(key));
    if (!k) return false;
    size_t before = k->values.size();
    std::erase_if(k->values, [&](const auto& nv) { return EqualsIgnoreCase(nv.first, name); });
    return k->values.size() != before;
  });
}

std::optional<std::string> Registry::GetValue(const std::string& key,
                                              const std::string& name) const {
  Hive hive = Load(file_);
  const Key* k = Find(hive, Normalize(key));
  if (!k) return std::nullopt;
  for (const auto& [n, v] : k->values)
    if (EqualsIgnoreCase(n, name)) return v;
  return std::nullopt;
}

std::vector<std::string> Registry::ValueNames(const std::string& key) const {
  Hive hive = Load(file_);
  std::vector<std::string> names;
  if (const Key* k = Find(hive, Normalize(key)))
    for (const auto& nv : k->values) names.push_back(nv.first);
  return names;
}

}  // namespace brisken::platform
