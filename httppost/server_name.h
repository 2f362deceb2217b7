// The server and page of a post as the client gives them, checked before anything goes on the wire:
// nothing in them may redirect the request elsewhere.
#pragma once

#include <string>

namespace pellam {

struct ServerAddress {
  std::string host;  // a name, an IPv4 address, or an IPv6 address in brackets
  int port = 0;      // 0: the scheme's own port
};

// "host" or "host:port".
bool ParseServerName(const std::string& server, ServerAddress* address);

// The object path: "/" when empty, with a leading "/" added; false when it holds a space, a control
// character, '#' or a byte above 0x7E.
bool RequestPath(const std::string& page, std::string* path);

}  // namespace pellam
