/*
 * Reads and writes single INI values through the Win32 profile calls, turning their character
 * buffers and BOOL results into std::string and bool.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/fs.h"
#include "platform/ini_file.h"

namespace brisken::platform {

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& default_value, size_t size,
                                    const std::string& path) {
  // At least one byte, so that the terminating NUL has a place even when size is 0.
  std::vector<char> buffer(size > 0 ? size : 1, '\0');
  const DWORD n =
      ::GetPrivateProfileStringA(section.c_str(), key.c_str(), default_value.c_str(), buffer.data(),
                                 static_cast<DWORD>(buffer.size()), path.c_str());
  // size counts the NUL: with size 4 the result has at most 3 characters, and size 0 or 1 gives an
  // empty string.
  return std::string(buffer.data(), std::min<size_t>(n, buffer.size() - 1));
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path) {
  // Windows makes the file but not its folder.
  std::error_code ec;
  if (!ParentOf(path).empty()) std::filesystem::create_directories(ParentOf(path), ec);
  return ::WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path.c_str()) !=
         0;
}

}  // namespace brisken::platform
