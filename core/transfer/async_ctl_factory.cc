/*
 * Creates AsyncCtl from the shared library registered for its class. Create goes from the
 * registered path to the loaded library, its entry point, a class factory and at last the
 * instance, stopping at the first step that fails. Paths and library handles are kept in
 * function-level statics, each behind its own mutex, so all factories in the process share them.
 */
#include "core/transfer/async_ctl_factory.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

#include "platform/file_probe.h"
#include "platform/library.h"

namespace brisken::transfer {
namespace {

constexpr char kClassNotRegistered[] = "Class not registered";

// Libraries stay loaded for the life of the process, as the component system keeps them.
void* LoadLibraryOnce(const std::string& path, std::string* message) {
  static std::mutex mu;
  static std::map<std::string, void*> loaded;
  // Held during the load as well, so two threads asking for the same path load it once.
  std::lock_guard<std::mutex> lock(mu);
  auto it = loaded.find(path);
  if (it != loaded.end()) return it->second;
  void* handle = platform::LoadSharedLibrary(path, message);
  // A failure is not remembered; the next call tries to load again.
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

// The class's library path as the registry holds it. Every post creates an instance, so the answer
// is kept while the registry file stays as it was: a registration made meanwhile still counts.
std::optional<std::string> RegisteredPath(const platform::Registry& registry) {
  struct Known {
    std::optional<platform::FileStamp> stamp;
    std::optional<std::string> path;
  };
  static std::mutex mu;
  static std::map<std::string, Known> known;
  const std::optional<platform::FileStamp> stamp = platform::StampOf(registry.file());
  std::lock_guard<std::mutex> lock(mu);
  auto it = known.find(registry.file());
  // A missing registration is cached too, as an empty path, until the stamp changes. Without a
  // stamp the registry is read on every call.
  if (stamp && it != known.end() && it->second.stamp == stamp) return it->second.path;
  Known now{stamp,
            registry.GetValue(pellam::ClassKey(pellam::kClsidAsyncCtl) + "\\InprocServer32", "")};
  known[registry.file()] = now;
  return now.path;
}

}  // namespace

pellam::IAsyncCtl* RegisteredAsyncCtlFactory::Create(std::string* message) {
  const platform::Registry registry = registry_ ? *registry_ : platform::Registry::ForUser();
  std::optional<std::string> path = RegisteredPath(registry);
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
  // A success code with a null pointer also counts as failure, here and for the instance below.
  if (hr != pellam::kOk || factory == nullptr) {
    *message = ResultText(hr);
    return nullptr;
  }
  pellam::IAsyncCtl* ctl = nullptr;
  hr = factory->CreateInstance(nullptr, pellam::kIidIAsyncCtl, reinterpret_cast<void**>(&ctl));
  // Released before the result is checked, so both outcomes give the factory back; the instance
  // has its own reference, which passes to the caller.
  factory->Release();
  if (hr != pellam::kOk || ctl == nullptr) {
    *message = ResultText(hr);
    return nullptr;
  }
  return ctl;
}

}  // namespace brisken::transfer
