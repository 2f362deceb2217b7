/*
 * Loads libraries and finds their functions through the POSIX dynamic loader, and builds library
 * names from a base name.
 */
#include <dlfcn.h>

#include "platform/library.h"

namespace brisken::platform {

void* LoadSharedLibrary(const std::string& path, std::string* error) {
  // RTLD_NOW resolves the library's function references here, so an unresolved one fails the load,
  // not a later call.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    *error = why ? why : "Cannot load " + path;
  }
  return handle;
}

void* LibrarySymbol(void* library, const char* name) { return ::dlsym(library, name); }

std::string SharedLibraryFileName(const std::string& base) { return "lib" + base + ".so"; }

std::string RegisterCommandFor(const std::string& base) {
  return base + "-regsvr PATH/" + SharedLibraryFileName(base);
}

}  // namespace brisken::platform
