// Serves the /dataup/ pages over HTTP or HTTPS until SIGINT or SIGTERM.
#pragma once

#include <string>

#include "server/faults.h"
#include "server/store.h"

namespace dataup {

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port; the port chosen is printed on stdout
  std::string tls_cert, tls_key;
};

// Returns the process exit code. Prints "dataup-server listening on URL" once it accepts requests.
int Serve(const ServeOptions& options, Store* store, Faults* faults);

}  // namespace dataup
