#include "platform/win32/windows_api.h"  // first: see there

#include "platform/library.h"

namespace brisken::platform {

void* LoadSharedLibrary(const std::string& path, std::string* error) {
  const HMODULE module = ::LoadLibraryA(path.c_str());
  if (module == nullptr) *error = path + ": " + Win32ErrorText(::GetLastError());
  return reinterpret_cast<void*>(module);
}

void* LibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

// Windows names its libraries with a capital ("Pellam.dll"); the file system ignores the case.
std::string SharedLibraryFileName(const std::string& base) {
  std::string name = base + ".dll";
  if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 32);
  return name;
}

std::string RegisterCommandFor(const std::string& base) {
  return "regsvr32 PATH\\" + SharedLibraryFileName(base);
}

}  // namespace brisken::platform
