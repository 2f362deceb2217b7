#include "core/transfer/async_ctl_factory.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "platform/library.h"

namespace brisken::transfer {
namespace {

constexpr char kClassNotRegistered[] = "Class not registered";

// Libraries stay loaded for the life of the process, as the component system keeps them.
void* LoadLibraryOnce(const std::string& path, std::string* message) {
  static std::mutex mu;
  static std::map<std::string, void*> loaded;
  std::lock_guard<std::mutex> lock(mu);
  auto it = loaded.find(path);
  if (it != loaded.end()) return it->second;
  void* handle = platform::LoadSharedLibrary(path, message);
  if (handle == nullptr) return nullptr;
  loaded[path] = handle;
  return handle;
}

std::string ResultText(pellam::HResult hr) {
  char text[64];
  std::snprintf(text, sizeof text, "Cannot create AsyncCtl, code 0x%08X",
                static_cast<unsigned>(hr));
  return text;
}

}  // namespace

pellam::IAsyncCtl* RegisteredAsyncCtlFactory::Create(std::string* message) {
  const platform::Registry registry = registry_ ? *registry_ : platform::Registry::ForUser();
  std::optional<std::string> path =
      registry.GetValue(pellam::ClassKey(pellam::kClsidAsyncCtl) + "\\InprocServer32", "");
  if (!path || path->empty()) {
    *message = kClassNotRegistered;
    return nullptr;
  }
  void* handle = LoadLibraryOnce(*path, message);
  if (handle == nullptr) return nullptr;
  auto get = reinterpret_cast<pellam::DllGetClassObjectFn>(
      platform::LibrarySymbol(handle, pellam::kGetClassObjectName));
  if (get == nullptr) {
    *message = *path + ": no entry point " + pellam::kGetClassObjectName;
    return nullptr;
  }
  pellam::IClassFactory* factory = nullptr;
  pellam::HResult hr =
      get(&pellam::kClsidAsyncCtl, &pellam::kIidIClassFactory, reinterpret_cast<void**>(&factory));
  if (hr != pellam::kOk || factory == nullptr) {
    *message = ResultText(hr);
    return nullptr;
  }
  pellam::IAsyncCtl* ctl = nullptr;
  hr = factory->CreateInstance(nullptr, pellam::kIidIAsyncCtl, reinterpret_cast<void**>(&ctl));
  factory->Release();
  if (hr != pellam::kOk || ctl == nullptr) {
    *message = ResultText(hr);
    return nullptr;
  }
  return ctl;
}

AsyncCtlFactory* DefaultAsyncCtlFactory() {
  static RegisteredAsyncCtlFactory factory;
  return &factory;
}

}  // namespace brisken::transfer
