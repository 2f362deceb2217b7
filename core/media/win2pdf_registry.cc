/*
 * Sets or deletes one value under a key that must already exist. Both functions open the registry
 * file anew on each call and return silently when the key is missing.
 */
#include "core/media/win2pdf_registry.h"

#include <cstdlib>

#include "platform/fs.h"
#include "platform/registry.h"

namespace brisken::media {

// DWORD data passes through strtol, so "007" is stored as "7" and text without a leading number as
// "0".
void SetRegistryValue(const std::string& registry_file, const std::string& key,
                      const std::string& name, const std::string& data, int type) {
  if (type != kRegString && type != kRegDword) return;
  platform::Registry registry(registry_file);
  if (!registry.KeyExists(key)) return;
  // A DWORD is kept as its decimal text; the stand-in stores text values only.
  registry.SetValue(
      key, name, type == kRegDword ? std::to_string(std::strtol(data.c_str(), nullptr, 10)) : data);
}

void DeleteRegistryValue(const std::string& registry_file, const std::string& key,
                         const std::string& name) {
  platform::Registry registry(registry_file);
  if (!registry.KeyExists(key)) return;
  registry.DeleteValue(key, name);
}

}  // namespace brisken::media
