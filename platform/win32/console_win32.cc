#include "platform/win32/windows_api.h"  // first: see there

#include "platform/console.h"

namespace brisken::platform {
namespace {

HANDLE stop_event = nullptr;

// Runs on a thread of the system's own; it only tells Wait. Returning TRUE for the console's
// closing, a log-off or a shut-down still lets the system end the program after a grace time.
BOOL WINAPI OnConsoleEvent(DWORD) {
  ::SetEvent(stop_event);
  return TRUE;
}

}  // namespace

bool IsTerminal(StdStream stream) {
  const DWORD id = stream == StdStream::kIn    ? STD_INPUT_HANDLE
                   : stream == StdStream::kOut ? STD_OUTPUT_HANDLE
                                               : STD_ERROR_HANDLE;
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(id), &mode) != 0;
}

StopRequests::StopRequests() {
  stop_event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopRequests::~StopRequests() {
  ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  ::CloseHandle(stop_event);
  stop_event = nullptr;
}

void StopRequests::Wait() { ::WaitForSingleObject(stop_event, INFINITE); }

}  // namespace brisken::platform
