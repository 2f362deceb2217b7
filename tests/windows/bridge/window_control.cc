// A test's hand on another program's window: finds the shown top-level window with a caption that
// holds a control id, and acts on it.
//   window_control CAPTION ID shown   waits until such a window is shown
//   window_control CAPTION ID count   prints how many are shown now
//   window_control CAPTION ID click   waits for one and clicks the control, as a user's click would
//   window_control CAPTION ID gone    waits until none is shown
// Exits 0 when done, 1 when the wait gave up (after a minute), 2 on a wrong command line.
#include "platform/win32/windows_api.h"  // first: see there

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr DWORD kGiveUpMs = 60000;
constexpr DWORD kPollMs = 50;

struct Search {
  std::string caption;
  int id;
  std::vector<HWND> found;
};

BOOL CALLBACK Match(HWND window, LPARAM l) {
  auto* search = reinterpret_cast<Search*>(l);
  char caption[256];
  ::GetWindowTextA(window, caption, sizeof caption);
  if (::IsWindowVisible(window) && search->caption == caption &&
      ::GetDlgItem(window, search->id) != nullptr)
    search->found.push_back(window);
  return TRUE;
}

std::vector<HWND> Shown(const std::string& caption, int id) {
  Search search{caption, id, {}};
  ::EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

template <typename Done>
bool WaitFor(Done done) {
  const DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start > kGiveUpMs) return false;
    ::Sleep(kPollMs);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: window_control CAPTION ID shown|count|click|gone\n");
    return 2;
  }
  const std::string caption = argv[1], command = argv[3];
  const int id = std::atoi(argv[2]);
  if (command == "count") {
    std::printf("%zu\n", Shown(caption, id).size());
    return 0;
  }
  if (command == "gone") return WaitFor([&] { return Shown(caption, id).empty(); }) ? 0 : 1;
  if (command != "shown" && command != "click") return 2;
  if (!WaitFor([&] { return !Shown(caption, id).empty(); })) return 1;
  if (command == "click") {
    HWND window = Shown(caption, id).front();
    ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(window, id)));
  }
  return 0;
}
