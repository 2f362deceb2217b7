#include "windows/com_server.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "brisken_typelib.h"
#include "core/automation/process_state.h"
#include "windows/bridge_host.h"
#include "windows/io_object.h"
#include "windows/ui/agent_windows.h"
#include "windows/ui/message_pump.h"
#include "windows/ui/origin_window.h"
#include "windows/ui/tray_icon.h"
#include "windows/ui/win_ui_port.h"
#include "windows/ui/window_thread.h"

namespace brisken::windows {
namespace {

constexpr UINT_PTR kPulseTimer = 1;
constexpr char kHelperClass[] = "BriskenHelper";

// Makes IO objects for COM; one factory serves every client of the process.
class IoFactory : public IClassFactory {
 public:
  IoFactory(ProcessState& state, ITypeLib* type_library)
      : state_(state), type_library_(type_library) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // The factory lives as long as the server's loop: COM's references do not decide its life.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    IoObject* object = new IoObject(state_, type_library_);
    const HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      ::CoAddRefServerProcess();
    else if (::CoReleaseServerProcess() == 0)
      ComServer::Get().Unheld();
    return S_OK;
  }

 private:
  ProcessState& state_;
  ITypeLib* type_library_;
};

// A client's last releases can still be on their way when the loop has ended. Windows'
// CoUninitialize serves such calls in a loop of its own; Wine's waits for them without serving
// them, for ever, and the process never ends. They are served here until none has come for a
// moment.
void ServeCallsOnTheirWay() {
  constexpr ULONGLONG kQuietMs = 100, kMostMs = 2000;
  const ULONGLONG start = ::GetTickCount64();
  ULONGLONG last = start;
  MSG message;
  while (::GetTickCount64() - last < kQuietMs && ::GetTickCount64() - start < kMostMs) {
    if (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message != WM_QUIT) ui::HandleMessage(message);
      last = ::GetTickCount64();
    } else {
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(kQuietMs), QS_ALLINPUT);
    }
  }
}

// The type library is the program's own resource.
ITypeLib* LoadOwnTypeLibrary() {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  ITypeLib* library = nullptr;
  if (n == 0 || FAILED(::LoadTypeLibEx(path, REGKIND_NONE, &library))) return nullptr;
  return library;
}

}  // namespace

ComServer& ComServer::Get() {
  static ComServer server;
  return server;
}

int ComServer::Run(bool resident) {
  resident_ = resident;
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  ITypeLib* type_library = LoadOwnTypeLibrary();
  if (type_library == nullptr) {
    ::CoUninitialize();
    return 1;
  }
  ui::WinUiPort windows;
  ProcessState state(platform::Env::Default(), &windows);
  ui::AgentWindows agent_windows(windows, state);
  window_open_ = [&windows] { return windows.AnyWindowLoaded(); };
  windows.on_window_closed = [this] { QuitWhenIdle(); };

  WNDCLASSA helper_class{};
  helper_class.lpfnWndProc = HelperProc;
  helper_class.hInstance = ::GetModuleHandleA(nullptr);
  helper_class.lpszClassName = kHelperClass;
  ::RegisterClassA(&helper_class);
  helper_ = ::CreateWindowExA(0, kHelperClass, "Brisken", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              helper_class.hInstance, nullptr);
  ::SetTimer(helper_, kPulseTimer, 1000, nullptr);

  // Both outlive the door, which posts its work to the one and asks the other.
  ui::WindowThread ui_thread;
  ui::OriginQuestions origin_questions;
  std::unique_ptr<bridge::Bridge> door =
      resident ? OpenBridge(state, ui_thread, &origin_questions) : nullptr;
  // The tray's commands go through an IO object of the tray's own.
  std::unique_ptr<automation::IO> tray_io;
  std::unique_ptr<ui::TrayIcon> tray_icon;
  if (resident) {
    tray_io = std::make_unique<automation::IO>(state);
    tray_icon = std::make_unique<ui::TrayIcon>(*tray_io, state, [] { ::PostQuitMessage(0); });
    // The agent holds the server itself until the user quits, so the count never falls to 0 and
    // COM keeps handing out this process's class when a client lets its last object go.
    ::CoAddRefServerProcess();
  }

  IoFactory factory(state, type_library);
  const HRESULT hr = ::CoRegisterClassObject(CLSID_IO, &factory, CLSCTX_LOCAL_SERVER,
                                             REGCLS_MULTIPLEUSE, &registration_);
  // Pages are still served when COM will not take the class.
  if (FAILED(hr) && door)
    std::fprintf(stderr, "Brisken.exe: COM refused the class (0x%08lx)\n", hr);
  const bool serving = SUCCEEDED(hr) || door != nullptr;
  if (serving) {
    MSG message;
    while (::GetMessageA(&message, nullptr, 0, 0) > 0) ui::HandleMessage(message);
  }
  if (resident) ::CoReleaseServerProcess();
  RevokeClass();
  ::KillTimer(helper_, kPulseTimer);
  if (serving) ServeCallsOnTheirWay();
  door.reset();
  tray_icon.reset();
  tray_io.reset();
  ::DestroyWindow(helper_);
  helper_ = nullptr;
  window_open_ = nullptr;
  type_library->Release();
  ::CoUninitialize();
  return serving ? 0 : 1;
}

void ComServer::ObjectCreated(IoObject* object) {
  objects_.insert(object);
  any_created_ = true;
  ::CoAddRefServerProcess();
}

void ComServer::ObjectGone(IoObject* object) {
  objects_.erase(object);
  // COM stops handing out the class the moment the count falls to 0; the loop ends when no window
  // is open either.
  if (::CoReleaseServerProcess() == 0) Unheld();
}

void ComServer::Unheld() {
  // Windows suspends the class object by itself then; Wine does not, and a client's next creation
  // would reach this process as it ends. Revoked before the client's last call returns, the class
  // comes from a new process.
  RevokeClass();
  QuitWhenIdle();
}

void ComServer::RevokeClass() {
  if (registration_ == 0) return;
  ::CoRevokeClassObject(registration_);
  registration_ = 0;
}

void ComServer::QuitWhenIdle() {
  if (resident_) return;  // the agent started at login runs until the user quits it
  if (objects_.empty() && any_created_ && !(window_open_ && window_open_())) ::PostQuitMessage(0);
}

void ComServer::Pulse() {
  // A client's event handler may release an object meanwhile: hold each for its pulse.
  std::vector<IoObject*> objects(objects_.begin(), objects_.end());
  for (IoObject* object : objects) object->AddRef();
  for (IoObject* object : objects) {
    object->io().OnTimerPulse();
    object->Release();
  }
}

LRESULT CALLBACK ComServer::HelperProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_TIMER && w == kPulseTimer) {
    Get().Pulse();
    return 0;
  }
  return ::DefWindowProcA(window, message, w, l);
}

}  // namespace brisken::windows
