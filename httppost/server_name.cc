/*
 * Checks the server and page character by character and fills the output only when everything
 * passes, so the caller's earlier value survives a failure.
 */
#include "httppost/server_name.h"

namespace pellam {
namespace {

bool ValidHost(const std::string& host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    // The first character outside the list must be the closing bracket at the end, so no second
    // bracket can stand inside.
    return host.find_first_not_of("0123456789abcdefABCDEF:.", 1) == host.size() - 1;
  }
  return !host.empty() &&
         host.find_first_not_of(
             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") ==
             std::string::npos;
}

}  // namespace

bool ParseServerName(const std::string& server, ServerAddress* address) {
  std::string host = server;
  int port = 0;
  size_t colon = host.rfind(':');
  // A colon with a bracket after it belongs to the address: [::1] has no port, while [::1]:8080
  // splits at the last colon.
  if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
    const std::string digits = host.substr(colon + 1);
    // At most five digits keep std::stoi from overflowing before the range check.
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    port = std::stoi(digits);
    if (port == 0 || port > 65535) return false;
    host.resize(colon);
  }
  if (!ValidHost(host)) return false;
  address->host = host;
  address->port = port;
  return true;
}

bool RequestPath(const std::string& page, std::string* path) {
  std::string p = page.empty() ? "/" : page;
  if (p.front() != '/') p = "/" + p;
  for (unsigned char c : p) {
    if (c <= ' ' || c == '#' || c >= 0x7F) return false;
  }
  *path = p;
  return true;
}

}  // namespace pellam
