// Serves the /dataup/ pages over HTTP or HTTPS until SIGINT or SIGTERM. Connections are watched
// by a few event-loop threads: an idle or slow connection costs a socket and its buffer, never a
// thread. A request is acted on only once its body has arrived whole; a body cut short by the
// client or by the idle time-out is dropped with everything it had started.
#pragma once

#include <string>

#include "server/faults.h"
#include "server/store.h"

namespace dataup {

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port; the port chosen is printed on stdout
  std::string tls_cert, tls_key;
  std::string static_dir;      // when set, its files are served under "/" (GET)
  int idle_timeout_s = 60;     // a connection that sends nothing for this long is closed
  int max_connections = 1000;  // connections beyond this are closed at once
  int threads = 4;             // event-loop threads
  int max_per_address = 500;   // connections from one client address, at most max_connections
  int header_timeout_s = 20;   // a request's headers must arrive within this
  int min_body_rate = 1024;    // bytes a second a body must keep to after its first seconds
};

// Returns the process exit code. Prints "dataup-server listening on URL" once it accepts requests.
int Serve(const ServeOptions& options, Store* store, Faults* faults);

}  // namespace dataup
