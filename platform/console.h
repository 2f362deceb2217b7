// The program's own console: whether a person sits at one of its streams, and the requests to stop
// (Ctrl+C, or the system ending the program) taken by one waiting thread instead of a handler that
// could run in the middle of anything.
#pragma once

namespace brisken::platform {

enum class StdStream { kIn, kOut, kErr };

// True when the stream is a terminal (a console window on Windows), not a file or a pipe.
bool IsTerminal(StdStream stream);

// Holds the requests to stop from its construction to its end: make it before any other thread
// starts, so that none of them is interrupted. One object at a time.
class StopRequests {
 public:
  StopRequests();
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;

  // Blocks until the first request to stop arrives.
  void Wait();
};

}  // namespace brisken::platform
