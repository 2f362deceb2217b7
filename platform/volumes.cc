/*
 * Builds the list of starting folders from the root, the caller's home and the system's mount
 * table, which is read again on each call. Each mount point is unescaped before its prefix is
 * tested and duplicates are sought, so both work on the real path. When the table cannot be
 * opened, the fixed roots are still returned.
 */
#include "platform/volumes.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace brisken::platform {
namespace {

// /proc/self/mounts writes blanks and a few other bytes in a mount point as \ooo.
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    const std::string digits = field.substr(i + 1, 3);
    // A blank arrives as \040, and octal 40 is 32. A backslash without three octal digits after it
    // is copied unchanged.
    if (field[i] == '\\' && digits.size() == 3 &&
        digits.find_first_not_of("01234567") == std::string::npos) {
      out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
      i += 3;
      continue;
    }
    out.push_back(field[i]);
  }
  return out;
}

bool IsRemovableMount(const std::string& point) {
  for (const char* base : {"/media/", "/run/media/", "/mnt/"})
    if (point.rfind(base, 0) == 0) return true;
  return false;
}

}  // namespace

std::vector<std::string> VolumeRoots(const std::string& home) {
  std::vector<std::string> roots = {"/"};
  if (!home.empty() && home != "/") roots.push_back(home);
  std::ifstream mounts("/proc/self/mounts");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, point;
    if (!(fields >> device >> point)) continue;
    point = Unescape(point);
    if (IsRemovableMount(point) && std::find(roots.begin(), roots.end(), point) == roots.end())
      roots.push_back(point);
  }
  return roots;
}

}  // namespace brisken::platform
