// What registering AsyncCtl writes below the classes root, the same on every system: the two
// ProgIDs and the class key with its server path, threading model and type library.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pellam {

struct RegistryEntry {
  std::string key;                   // below the classes root
  std::string name;                  // "" for the key's default value
  std::optional<std::string> value;  // absent: the key alone, with no value
};

// In the order they are written; every key comes after the keys above it.
std::vector<RegistryEntry> ClassRegistration(const std::string& library_path);

// What the system's type-library registration writes for Pellam's library (the library and its two
// interfaces): installers that write keys themselves, instead of calling DllRegisterServer, write
// these beside ClassRegistration. folder holds the library.
std::vector<RegistryEntry> TypeLibraryRegistration(const std::string& library_path,
                                                   const std::string& folder);

// The keys unregistering removes whole: the class key and both ProgIDs, never "CLSID" itself.
std::vector<std::string> ClassRegistrationKeys();

}  // namespace pellam
