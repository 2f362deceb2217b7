/*
 * Carries out the Registry operations with the Win32 registry calls on keys written as text.
 * SplitKey turns such a key into a predefined root handle and a subkey; OpenKey holds that pair
 * open for a scope, and the methods for values work through it. Creating and deleting keys use the
 * split pair directly. Failures are not told apart: an unknown root, a missing key and a refused
 * access end alike in false, nullopt or an empty list.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include <vector>

#include "platform/registry.h"

namespace brisken::platform {
namespace {

// "HKEY_CURRENT_USER\Software\X" as the root's handle and the rest; nullptr for an unknown root.
HKEY SplitKey(const std::string& key, std::string* sub) {
  static const struct {
    const char* name;
    HKEY root;
  } kRoots[] = {{"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                {"HKCU", HKEY_CURRENT_USER},
                {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                {"HKLM", HKEY_LOCAL_MACHINE},
                {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                {"HKCR", HKEY_CLASSES_ROOT},
                {"HKEY_USERS", HKEY_USERS}};
  // Without a backslash slash is npos, so the whole key is the root's name and the subkey is
  // empty; "HKCU\Software\X" gives "HKCU" and "Software\X".
  const size_t slash = key.find('\\');
  const std::string root = key.substr(0, slash);
  *sub = slash == std::string::npos ? "" : key.substr(slash + 1);
  for (const auto& r : kRoots)
    if (::lstrcmpiA(r.name, root.c_str()) == 0) return r.root;
  return nullptr;
}

// An open key, closed when it goes out of scope.
class OpenKey {
 public:
  OpenKey(const std::string& key, REGSAM access) {
    std::string sub;
    const HKEY root = SplitKey(key, &sub);
    // key_ stays null for an unknown root and is reset after a failed open: null is the one sign
    // of failure that callers and the destructor test.
    if (root != nullptr && ::RegOpenKeyExA(root, sub.c_str(), 0, access, &key_) != ERROR_SUCCESS)
      key_ = nullptr;
  }
  ~OpenKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

// Windows has the registry itself: the file names nothing.
Registry Registry::ForUser() { return Registry(""); }

bool Registry::KeyExists(const std::string& key) const {
  return OpenKey(key, KEY_READ).get() != nullptr;
}

bool Registry::CreateKey(const std::string& key) {
  std::string sub;
  const HKEY root = SplitKey(key, &sub);
  HKEY made = nullptr;
  if (root == nullptr || ::RegCreateKeyExA(root, sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_WRITE, nullptr, &made, nullptr) != ERROR_SUCCESS)
    return false;
  ::RegCloseKey(made);
  return true;
}

// A bare root such as "HKCU" has an empty subkey and is refused before the tree delete is reached.
bool Registry::DeleteKey(const std::string& key) {
  std::string sub;
  const HKEY root = SplitKey(key, &sub);
  // RegDeleteTree empties the key; the key itself goes after.
  return root != nullptr && !sub.empty() && ::RegDeleteTreeA(root, sub.c_str()) == ERROR_SUCCESS &&
         ::RegDeleteKeyA(root, sub.c_str()) == ERROR_SUCCESS;
}

// The key must already exist. The stored size counts the terminating NUL, as REG_SZ data should:
// "abc" is written as 4 bytes.
bool Registry::SetValue(const std::string& key, const std::string& name, const std::string& value) {
  const OpenKey open(key, KEY_SET_VALUE);
  return open.get() != nullptr &&
         ::RegSetValueExA(open.get(), name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

bool Registry::DeleteValue(const std::string& key, const std::string& name) {
  const OpenKey open(key, KEY_SET_VALUE);
  return open.get() != nullptr && ::RegDeleteValueA(open.get(), name.c_str()) == ERROR_SUCCESS;
}

std::optional<std::string> Registry::GetValue(const std::string& key,
                                              const std::string& name) const {
  const OpenKey open(key, KEY_QUERY_VALUE);
  if (open.get() == nullptr) return std::nullopt;
  DWORD type = 0, size = 0;
  // The first query asks for type and size only; a value that is not a string ends here.
  if (::RegQueryValueExA(open.get(), name.c_str(), nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::nullopt;
  // The extra zero byte ends the text even when the stored data has no NUL of its own.
  std::vector<char> data(size + 1, '\0');
  if (::RegQueryValueExA(open.get(), name.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::string(data.data());
}

// In the order the registry keeps them.
std::vector<std::string> Registry::ValueNames(const std::string& key) const {
  std::vector<std::string> names;
  const OpenKey open(key, KEY_QUERY_VALUE);
  if (open.get() == nullptr) return names;
  for (DWORD i = 0;; ++i) {
    char name[16384];
    // In and out: the call overwrites it with the name's length without the NUL, so it is set back
    // to the buffer's size on each turn.
    DWORD length = sizeof name;
    if (::RegEnumValueA(open.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    names.emplace_back(name, length);
  }
  return names;
}

}  // namespace brisken::platform
