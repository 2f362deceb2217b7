// Which account is at the other end of a loopback TCP connection. A page's Origin says nothing
// about the local account that opened the socket; on a shared workstation another user's program
// could otherwise drive this user's agent.
//
// POSIX (peer_account_posix.cc): the kernel's socket table (/proc/net/tcp and tcp6) names the owner
// of the peer's socket, found by its local and remote address and port. Windows: the connection's
// row in GetExtendedTcpTable(TCP_TABLE_OWNER_PID_CONNECTIONS) gives the peer's process id, and
// OpenProcessToken + GetTokenInformation(TokenUser) its user, compared with this process's own
// token user by EqualSid.
#pragma once

#include <cstdint>
#include <string>

namespace brisken::platform {

struct TcpEndpoint {
  std::string address;  // numeric: "127.0.0.1", "::1" or "::ffff:127.0.0.1"
  uint16_t port = 0;
};

enum class PeerAccount {
  kSame,     // the peer's socket belongs to this process's account
  kOther,    // it belongs to another account
  kUnknown,  // the peer's socket is not in the table (gone, or in another network namespace)
};

struct PeerCheck {
  PeerAccount account = PeerAccount::kUnknown;
  std::string owner;  // who owns the peer's socket ("uid 65534"), for the log
};

// local: this end of the connection; remote: the peer's end as this end sees it.
PeerCheck CheckPeerAccount(const TcpEndpoint& local, const TcpEndpoint& remote);

}  // namespace brisken::platform
