// The listening socket of the server, opened before the HTTP library takes it over so that any
// address family and port 0 (any free port) work the same way.
#pragma once

#include <string>

namespace dataup {

struct Listener {
  int fd = -1;
  std::string host;  // as it goes into a URL: "127.0.0.1", "[::1]", "localhost"
  int port = 0;
};

// host "" means 127.0.0.1. False with *error when the address cannot be bound.
bool OpenListener(const std::string& host, int port, Listener* out, std::string* error);

}  // namespace dataup
