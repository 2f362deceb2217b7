// pellam-regsvr: registers (or with -u unregisters) a component library in the user's registry
// stand-in by calling its own registration entry point.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "httppost/async_ctl.h"
#include "httppost/pellam.h"

namespace {

constexpr char kUsage[] =
    "usage: pellam-regsvr [-u] LIBRARY\n"
    "  registers the component library LIBRARY (for example libpellam.so) for this user;\n"
    "  -u unregisters it\n";

}  // namespace

int main(int argc, char** argv) {
  // Help and version are looked for in every position before the arguments are counted, so they
  // work on an otherwise wrong command line.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("pellam-regsvr %d.%02d\n", pellam::kVersion / 100, pellam::kVersion % 100);
      return 0;
    }
  }
  // The option counts only as the first of exactly two arguments; LIBRARY -u gets the usage text
  // and exit code 2, apart from the 1 of a failed registration.
  bool unregister = argc == 3 && std::strcmp(argv[1], "-u") == 0;
  if (argc != 2 && !unregister) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const char* library = argv[argc - 1];
  // RTLD_NOW makes an unresolved function fail here, with a message from dlerror, instead of
  // during the call. A name without a slash is sought on the loader's search path.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "pellam-regsvr: %s\n", dlerror());
    return 1;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  // Both entry points are called through one pointer type, so their signatures must stay alike.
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
