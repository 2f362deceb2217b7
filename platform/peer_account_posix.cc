/*
 * Finds the account behind a loopback connection by looking for the peer's socket in the kernel's
 * TCP tables. Both endpoints, and each table row's, are brought to one 16-byte address form so
 * that they compare directly. The row's uid is then compared with this process's effective uid;
 * with no matching row the answer stays kUnknown.
 */
#include <arpa/inet.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/peer_account.h"

namespace brisken::platform {
namespace {

using Address = std::array<unsigned char, 16>;  // IPv4 as its IPv4-mapped IPv6 form

bool ParseNumeric(const std::string& text, Address* out) {
  in6_addr v6{};
  in_addr v4{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    std::memcpy(out->data(), &v6, 16);
    return true;
  }
  if (inet_pton(AF_INET, text.c_str(), &v4) != 1) return false;
  *out = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  std::memcpy(out->data() + 12, &v4, 4);
  return true;
}

// "0100007F:1F90" (tcp) or 32 hex digits and a port (tcp6). The kernel prints each 32-bit word of
// the address as a number in this machine's byte order.
bool ParseTableEndpoint(const std::string& text, Address* address, uint16_t* port) {
  const size_t colon = text.find(':');
  if (colon != 8 && colon != 32) return false;
  unsigned char bytes[16];
  for (size_t word = 0; word < colon / 8; ++word) {
    uint32_t value = 0;
    if (std::sscanf(text.c_str() + word * 8, "%8x", &value) != 1) return false;
    // Copying the number back to memory restores network order: on a little-endian machine
    // "0100007F" becomes 7F 00 00 01, which is 127.0.0.1.
    std::memcpy(bytes + word * 4, &value, 4);
  }
  if (colon == 8) {
    *address = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    std::memcpy(address->data() + 12, bytes, 4);
  } else {
    std::memcpy(address->data(), bytes, 16);
  }
  // The port is printed as a plain number, so it needs no byte swap: "1F90" is 8080.
  unsigned value = 0;
  if (std::sscanf(text.c_str() + colon + 1, "%4x", &value) != 1) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

// The owner of the socket whose own end is `from` and whose peer is `to`, or -1.
long FindOwner(const char* table, const Address& from, uint16_t from_port, const Address& to,
               uint16_t to_port) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the column titles
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits;
    long uid = -1;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid))
      continue;
    Address local_address, remote_address;
    uint16_t local_port = 0, remote_port = 0;
    if (!ParseTableEndpoint(local, &local_address, &local_port) ||
        !ParseTableEndpoint(remote, &remote_address, &remote_port))
      continue;
    if (local_address == from && local_port == from_port && remote_address == to &&
        remote_port == to_port)
      return uid;
  }
  return -1;
}

}  // namespace

PeerCheck CheckPeerAccount(const TcpEndpoint& local, const TcpEndpoint& remote) {
  PeerCheck check;
  Address ours, theirs;
  if (!ParseNumeric(local.address, &ours) || !ParseNumeric(remote.address, &theirs)) return check;
  long uid = -1;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    // The ends are swapped: in the peer's own row, its address is the local one and ours the
    // remote. The tcp6 table is needed too, because an IPv6 socket can carry an IPv4 connection.
    uid = FindOwner(table, theirs, remote.port, ours, local.port);
    if (uid >= 0) break;
  }
  if (uid < 0) return check;
  check.owner = "uid " + std::to_string(uid);
  check.account = static_cast<uid_t>(uid) == geteuid() ? PeerAccount::kSame : PeerAccount::kOther;
  return check;
}

}  // namespace brisken::platform
