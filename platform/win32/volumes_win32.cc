#include "platform/win32/windows_api.h"  // first: see there

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/fs.h"
#include "platform/volumes.h"

namespace brisken::platform {

// The drives the system lists ("C:\", "D:\", ...), then the home folder.
std::vector<std::string> VolumeRoots(const std::string& home) {
  std::vector<std::string> roots;
  std::vector<char> drives(4 * 26 + 2, '\0');
  const DWORD n = ::GetLogicalDriveStringsA(static_cast<DWORD>(drives.size()), drives.data());
  for (const char* p = drives.data(); n > 0 && n < drives.size() && *p != '\0';
       p += std::strlen(p) + 1)
    roots.emplace_back(p);
  if (!home.empty() && std::none_of(roots.begin(), roots.end(), [&](const std::string& root) {
        return EqualsIgnoreCase(root, home);
      }))
    roots.push_back(home);
  return roots;
}

}  // namespace brisken::platform
