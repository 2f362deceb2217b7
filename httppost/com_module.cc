// Pellam.dll's entry points: the class factory of AsyncCtl, the unload check, and registration.
// DllRegisterServer registers for the current user (HKCU\Software\Classes); DllInstall with the
// command line "machine" registers for every user (HKLM\Software\Classes), the form installers and
// Wine's COM (which reads classes only from there) need: `regsvr32 /n /i:machine Pellam.dll`.
#include <windows.h>
// windows.h first: the headers below need its types.
#include <oleauto.h>
#include <olectl.h>

#include <new>
#include <string>

#include "httppost/com_async_ctl.h"
#include "httppost/registration.h"

// oleaut32 exports these (from Windows Vista on) but MinGW's oleauto.h does not declare them.
extern "C" HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* lib, OLECHAR* path, OLECHAR* help_dir);
extern "C" HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libid, WORD major, WORD minor, LCID lcid,
                                                   SYSKIND kind);

namespace pellam {
namespace {

HMODULE g_module = nullptr;

class ClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is a static object: counting references on it would change nothing.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // An aggregating object must ask for the inner unknown: it is what it holds on to.
    if (outer != nullptr && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    auto* ctl = new (std::nothrow) ComAsyncCtl(outer);
    if (ctl == nullptr) return E_OUTOFMEMORY;
    IUnknown* inner = ctl->inner();
    inner->AddRef();
    HRESULT hr = inner->QueryInterface(iid, object);
    inner->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      ++ServerLocks();
    } else {
      --ServerLocks();
    }
    return S_OK;
  }
};

ClassFactory g_factory;

std::wstring ModulePathW() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(g_module, path, MAX_PATH);
  return n == 0 || n == MAX_PATH ? std::wstring() : std::wstring(path, n);
}

std::string ModulePathA() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(g_module, path, MAX_PATH);
  return n == 0 || n == MAX_PATH ? std::string() : std::string(path, n);
}

const char kClasses[] = "Software\\Classes\\";

HRESULT Register(HKEY hive) {
  const std::string path = ModulePathA();
  if (path.empty()) return SELFREG_E_CLASS;
  for (const RegistryEntry& entry : ClassRegistration(path)) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(hive, (kClasses + entry.key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
      return SELFREG_E_CLASS;
    }
    LSTATUS status = ERROR_SUCCESS;
    if (entry.value) {
      status = RegSetValueExA(key, entry.name.empty() ? nullptr : entry.name.c_str(), 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(entry.value->c_str()),
                              static_cast<DWORD>(entry.value->size() + 1));
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return SELFREG_E_CLASS;
  }
  ITypeLib* lib = nullptr;
  std::wstring wpath = ModulePathW();  // not const: the functions below take a non-const path
  HRESULT hr = LoadTypeLibEx(wpath.c_str(), REGKIND_NONE, &lib);
  if (FAILED(hr)) return SELFREG_E_TYPELIB;
  hr = hive == HKEY_LOCAL_MACHINE ? RegisterTypeLib(lib, wpath.data(), nullptr)
                                  : RegisterTypeLibForUser(lib, wpath.data(), nullptr);
  lib->Release();
  return FAILED(hr) ? SELFREG_E_TYPELIB : S_OK;
}

HRESULT Unregister(HKEY hive) {
  for (const std::string& key : ClassRegistrationKeys()) {
    RegDeleteTreeA(hive, (kClasses + key).c_str());
  }
  if (hive == HKEY_LOCAL_MACHINE) {
    UnRegisterTypeLib(LIBID_PELLAMLib, 1, 0, LOCALE_NEUTRAL, SYS_WIN64);
  } else {
    UnRegisterTypeLibForUser(LIBID_PELLAMLib, 1, 0, LOCALE_NEUTRAL, SYS_WIN64);
  }
  return S_OK;
}

}  // namespace

HMODULE ModuleHandle() { return g_module; }

}  // namespace pellam

using pellam::g_factory;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    pellam::g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!IsEqualCLSID(clsid, CLSID_AsyncCtl)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return pellam::LiveObjects() == 0 && pellam::ServerLocks() == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
  return pellam::Register(HKEY_CURRENT_USER);
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
  return pellam::Unregister(HKEY_CURRENT_USER);
}

// "machine" registers for every user, "user" (or nothing) for the current one.
extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR command_line) {
  HKEY hive = HKEY_CURRENT_USER;
  if (command_line != nullptr && *command_line != 0) {
    if (lstrcmpiW(command_line, L"machine") == 0) {
      hive = HKEY_LOCAL_MACHINE;
    } else if (lstrcmpiW(command_line, L"user") != 0) {
      return E_INVALIDARG;
    }
  }
  return install ? pellam::Register(hive) : pellam::Unregister(hive);
}
