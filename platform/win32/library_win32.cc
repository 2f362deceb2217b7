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

std::string SharedLibraryFileName(const std::string& base) { return base + ".dll"; }

}  // namespace brisken::platform
