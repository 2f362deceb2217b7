/*
 * Takes a path text apart into a root and a list of names, joins it again and compares two split
 * paths. SplitFolder settles the Windows or POSIX form once, and the windows flag it stores then
 * picks the separator in JoinFolder and the comparison in FolderInside. Nothing here touches the
 * disk, so the folders need not exist.
 */
#include "core/config/folder_path.h"

#include <cctype>

#include "platform/fs.h"

namespace brisken::config {
namespace {

bool IsDriveLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

bool IsWindowsSeparator(char c) { return c == '\\' || c == '/'; }

// The root of a Windows path and where its names begin; false for any other path.
bool WindowsRoot(std::string_view path, std::string* root, size_t* rest) {
  // Only the letter and the colon are taken: "c:/Shop" gives the root "c:\" and rest 2, and the
  // slash left there yields an empty name that SplitFolder drops.
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
    *root = std::string(path.substr(0, 2)) + "\\";
    *rest = 2;
    return true;
  }
  if (path.size() > 2 && path[0] == '\\' && path[1] == '\\') {
    // "\\server\share\": the share is part of the root, as a drive letter is.
    size_t end = 2;
    // In "\\server\share\Claims" the first pass steps over the separator after the server to 9,
    // and the second stops at 14, just past the share.
    for (int part = 0; part < 2 && end < path.size(); ++part) {
      while (end < path.size() && !IsWindowsSeparator(path[end])) ++end;
      if (part == 0 && end < path.size()) ++end;
    }
    *root = std::string(path.substr(0, end));
    for (char& c : *root)
      if (c == '/') c = '\\';
    *root += "\\";
    *rest = end;
    return true;
  }
  return false;
}

}  // namespace

FolderPath SplitFolder(std::string_view path) {
  FolderPath out;
  size_t at = 0;
  out.windows = WindowsRoot(path, &out.root, &at);
  if (!out.windows && !path.empty() && path[0] == '/') out.root = "/";
  auto separator = [&out](char c) { return out.windows ? IsWindowsSeparator(c) : c == '/'; };
  while (at < path.size()) {
    size_t end = at;
    while (end < path.size() && !separator(path[end])) ++end;
    const std::string_view name = path.substr(at, end - at);
    if (name == "..") {
      if (!out.names.empty()) out.names.pop_back();
    } else if (!name.empty() && name != ".") {
      out.names.emplace_back(name);
    }
    at = end + 1;
  }
  return out;
}

std::string JoinFolder(const FolderPath& path, size_t levels) {
  std::string out = path.root;
  for (size_t i = 0; i < levels && i < path.names.size(); ++i) {
    // A root that is not empty ends in its own separator, so none goes before the first name.
    if (i > 0) out += path.windows ? '\\' : '/';
    out += path.names[i];
  }
  return out;
}

bool FolderInside(const FolderPath& folder, const FolderPath& root) {
  // The length test also keeps folder.names[i] in range below. Whole names are compared, so
  // "/srv/shop2" is not inside "/srv/shop".
  if (folder.windows != root.windows || folder.names.size() < root.names.size()) return false;
  auto same = [&root](const std::string& a, const std::string& b) {
    return root.windows ? platform::EqualsIgnoreCase(a, b) : a == b;
  };
  if (!same(folder.root, root.root)) return false;
  for (size_t i = 0; i < root.names.size(); ++i)
    if (!same(folder.names[i], root.names[i])) return false;
  return true;
}

}  // namespace brisken::config
