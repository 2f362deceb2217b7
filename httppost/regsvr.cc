// pellam-regsvr: registers (or with -u unregisters) a component library in the user's registry
// stand-in by calling its own registration entry point.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "httppost/pellam.h"

int main(int argc, char** argv) {
  bool unregister = argc == 3 && std::strcmp(argv[1], "-u") == 0;
  if (argc != 2 && !unregister) {
    std::fprintf(stderr, "usage: pellam-regsvr [-u] LIBRARY\n");
    return 2;
  }
  const char* library = argv[argc - 1];
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "pellam-regsvr: %s\n", dlerror());
    return 1;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto fn = reinterpret_cast<pellam::DllRegisterServerFn>(dlsym(handle, entry));
  if (fn == nullptr) {
    std::fprintf(stderr, "pellam-regsvr: %s has no entry point %s\n", library, entry);
    return 1;
  }
  pellam::HResult hr = fn();
  if (hr != pellam::kOk) {
    std::fprintf(stderr, "pellam-regsvr: %s failed, code 0x%08X\n", entry,
                 static_cast<unsigned>(hr));
    return 1;
  }
  std::printf("%s succeeded for %s\n", entry, library);
  return 0;
}
