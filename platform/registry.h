// A small file-backed stand-in for the Windows registry: keys are backslash-separated paths that
// compare without regard to case, each holding named text values. Opening a key never creates it;
// only CreateKey does. Every change rewrites the file under a lock, so processes may share it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brisken::platform {

class Registry {
 public:
  explicit Registry(std::string file) : file_(std::move(file)) {}

  // The registry of this user: "registry.dat" in the Windows-directory stand-in.
  static Registry ForUser();

  const std::string& file() const { return file_; }

  bool KeyExists(const std::string& key) const;
  // Creates the key and its parents; true when it exists afterwards.
  bool CreateKey(const std::string& key);
  // Removes the key, its values and every key below it.
  bool DeleteKey(const std::string& key);
  // Fails when the key does not exist.
  bool SetValue(const std::string& key, const std::string& name, const std::string& value);
  bool DeleteValue(const std::string& key, const std::string& name);
  std::optional<std::string> GetValue(const std::string& key, const std::string& name) const;
  // Names of the values of key, in the order they were first set.
  std::vector<std::string> ValueNames(const std::string& key) const;

 private:
  std::string file_;
};

}  // namespace brisken::platform
