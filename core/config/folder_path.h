// Folder paths as the folder picker walks them, in both forms the program meets: "/srv/shop" and
// "C:\Shop\Claims" (or "C:/Shop/Claims", "\\server\share\Claims"). A path that begins with a drive
// letter or with "\\" is a Windows path: "\" and "/" both separate its names, "\" joins them, and
// names compare without regard to case. Any other path is a POSIX one: "/" only, names exact.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brisken::config {

struct FolderPath {
  std::string root;                // "/", "C:\", "\\server\share\"; "" for a relative path
  std::vector<std::string> names;  // the folders below the root, outermost first
  bool windows = false;
};

// Splits path into its root and names; empty names and "." go, ".." takes the name before it (never
// the root).
FolderPath SplitFolder(std::string_view path);
// The root and the first levels names, joined: the whole path when levels is names.size() or more.
std::string JoinFolder(const FolderPath& path, size_t levels = static_cast<size_t>(-1));
// True when folder is root or lies inside it; a Windows path never lies inside a POSIX one.
bool FolderInside(const FolderPath& folder, const FolderPath& root);

}  // namespace brisken::config
