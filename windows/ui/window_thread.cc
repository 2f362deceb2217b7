#include "windows/ui/window_thread.h"

namespace brisken::windows::ui {
namespace {

constexpr UINT kRunPosted = WM_APP + 1;
constexpr char kWindowClass[] = "BriskenPostedWork";

}  // namespace

WindowThread::WindowThread() {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = Proc;
  window_class.hInstance = ::GetModuleHandleA(nullptr);
  window_class.lpszClassName = kWindowClass;
  ::RegisterClassA(&window_class);  // fails harmlessly when a thread registered it before
  HWND window = ::CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  window_class.hInstance, nullptr);
  ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  std::lock_guard<std::mutex> lock(mu_);
  window_ = window;
}

WindowThread::~WindowThread() {
  HWND window;
  {
    std::lock_guard<std::mutex> lock(mu_);
    window = window_;
    window_ = nullptr;
    posted_.clear();
  }
  ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  ::DestroyWindow(window);
}

void WindowThread::Post(std::function<void()> work) {
  std::lock_guard<std::mutex> lock(mu_);
  if (window_ == nullptr) return;
  posted_.push_back(std::move(work));
  ::PostMessageA(window_, kRunPosted, 0, 0);
}

void WindowThread::RunPosted() {
  // Work may run a message loop of its own (a question to the user, a post's wait): the work
  // behind it runs from there, each piece once.
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (posted_.empty()) return;
      work = std::move(posted_.front());
      posted_.pop_front();
    }
    work();
  }
}

LRESULT CALLBACK WindowThread::Proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == kRunPosted) {
    auto* self = reinterpret_cast<WindowThread*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self != nullptr) self->RunPosted();
    return 0;
  }
  return ::DefWindowProcA(window, message, w, l);
}

}  // namespace brisken::windows::ui
