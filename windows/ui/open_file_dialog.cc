/*
 * Runs the system's open-file dialog and hands back the chosen path, after turning the page's
 * bar-separated filter into the NUL-separated list the dialog reads.
 */
#include "windows/ui/open_file_dialog.h"

#include <commdlg.h>

#include <vector>

namespace brisken::windows::ui {

std::string DialogFilter(const std::string& filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  // "Text|*.txt" becomes the parts "Text" and "*.txt", then "Text\0*.txt\0\0". A bar at the very
  // end adds no empty part.
  while (start < filter.size()) {
    size_t bar = filter.find('|', start);
    if (bar == std::string::npos) bar = filter.size();
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  if (parts.empty()) return "";
  if (parts.size() % 2 != 0) parts.push_back("*.*");
  std::string out;
  for (const std::string& part : parts) {
    out += part;
    out += '\0';
  }
  out += '\0';
  return out;
}

std::string AskOpenFileName(HWND owner, const std::string& title, const std::string& filter) {
  // Kept in a local because ofn points into it until the dialog returns.
  const std::string pairs = DialogFilter(filter);
  std::vector<char> path(MAX_PATH * 4, '\0');
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = pairs.empty() ? nullptr : pairs.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = path.data();
  ofn.nMaxFile = static_cast<DWORD>(path.size());
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
              OFN_NOCHANGEDIR | OFN_ENABLESIZING;
  // False stands for a cancel as well as a failure, such as a path too long for the buffer.
  if (!::GetOpenFileNameA(&ofn)) return "";
  return path.data();
}

}  // namespace brisken::windows::ui
