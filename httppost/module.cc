// The module's entry points: the class factory of AsyncCtl, self-registration into the registry
// stand-in, and the unload check.
#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <new>
#include <string>

#include "httppost/async_ctl.h"
#include "httppost/pellam.h"
#include "httppost/registration.h"
#include "platform/registry.h"

namespace pellam {
namespace {

class ClassFactory final : public IClassFactory {
 public:
  HResult QueryInterface(const Guid& iid, void** object) override {
    if (object == nullptr) return kPointer;
    if (iid == kIidIUnknown || iid == kIidIClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      return kOk;
    }
    *object = nullptr;
    return kNoInterface;
  }
  // The factory is a static object: counting references on it would change nothing.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }

  HResult CreateInstance(IUnknown* outer, const Guid& iid, void** object) override {
    if (object == nullptr) return kPointer;
    *object = nullptr;
    // An aggregating object must ask for the inner unknown: it is what it holds on to.
    if (outer != nullptr && !(iid == kIidIUnknown)) return kNoAggregation;
    auto* ctl = new (std::nothrow) AsyncCtl(outer);
    if (ctl == nullptr) return kOutOfMemory;
    IUnknown* inner = ctl->inner();
    inner->AddRef();
    HResult hr = inner->QueryInterface(iid, object);
    inner->Release();
    return hr;
  }
  HResult LockServer(int32_t lock) override {
    if (lock != 0) {
      ++ServerLocks();
    } else {
      --ServerLocks();
    }
    return kOk;
  }
};

ClassFactory g_factory;

// The full path of this library, found from one of its own symbols.
std::string LibraryPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LibraryPath), &info) == 0 || info.dli_fname == nullptr) {
    return "";
  }
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved) == nullptr) return info.dli_fname;
  return resolved;
}

constexpr HResult kRegistryWriteFailed = static_cast<HResult>(0x80040154);

}  // namespace
}  // namespace pellam

using namespace pellam;

extern "C" __attribute__((visibility("default"))) HResult DllGetClassObject(const Guid* clsid,
                                                                            const Guid* iid,
                                                                            void** object) {
  if (clsid == nullptr || iid == nullptr || object == nullptr) return kPointer;
  *object = nullptr;
  if (!(*clsid == kClsidAsyncCtl)) return kClassNotAvailable;
  return g_factory.QueryInterface(*iid, object);
}

extern "C" __attribute__((visibility("default"))) HResult DllCanUnloadNow() {
  return LiveObjects() == 0 && ServerLocks() == 0 ? kOk : kFalse;
}

extern "C" __attribute__((visibility("default"))) HResult DllRegisterServer() {
  brisken::platform::Registry reg = brisken::platform::Registry::ForUser();
  const std::string root = std::string(kClassesRoot) + "\\";
  const std::string path = LibraryPath();
  if (path.empty()) return kRegistryWriteFailed;
  const std::string typelib = root + "TypeLib\\" + GuidText(kLibidPellam) + "\\1.0";
  for (const RegistryEntry& entry : ClassRegistration(path)) {
    if (!reg.CreateKey(root + entry.key)) return kRegistryWriteFailed;
    if (entry.value && !reg.SetValue(root + entry.key, entry.name, *entry.value)) {
      return kRegistryWriteFailed;
    }
  }
  // Where the system's type library registration would put it.
  bool ok = reg.CreateKey(typelib) && reg.SetValue(typelib, "", "Pellam 1.0 Type Library");
  return ok ? kOk : kRegistryWriteFailed;
}

extern "C" __attribute__((visibility("default"))) HResult DllUnregisterServer() {
  brisken::platform::Registry reg = brisken::platform::Registry::ForUser();
  const std::string root = std::string(kClassesRoot) + "\\";
  for (const std::string& key : ClassRegistrationKeys()) reg.DeleteKey(root + key);
  reg.DeleteKey(root + "TypeLib\\" + GuidText(kLibidPellam));
  return kOk;
}
