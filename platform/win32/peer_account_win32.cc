// The peer's process from the system's TCP connection table, then the user of that process's token
// against this process's own.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/win32/windows_api.h"  // after the socket headers, which must come before it

#include <iphlpapi.h>
#include <sddl.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/peer_account.h"

namespace brisken::platform {
namespace {

struct Endpoint {
  int family = 0;  // AF_INET or AF_INET6
  unsigned char address[16] = {};
  uint16_t port = 0;
};

bool ParseEndpoint(const TcpEndpoint& in, Endpoint* out) {
  out->port = in.port;
  if (::inet_pton(AF_INET, in.address.c_str(), out->address) == 1) {
    out->family = AF_INET;
    return true;
  }
  // "::ffff:127.0.0.1" is an IPv4 connection seen through an IPv6 socket; the IPv4 table has it.
  if (::inet_pton(AF_INET6, in.address.c_str(), out->address) != 1) return false;
  static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(out->address, kMapped, 12) == 0) {
    std::memmove(out->address, out->address + 12, 4);
    out->family = AF_INET;
  } else {
    out->family = AF_INET6;
  }
  return true;
}

uint16_t PortOf(DWORD table_port) { return ::ntohs(static_cast<u_short>(table_port)); }

// The table of one address family, grown until it fits.
std::vector<char> ConnectionTable(int family, std::string* error) {
  std::vector<char> table(16 * 1024);
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = static_cast<DWORD>(table.size());
    const DWORD status = ::GetExtendedTcpTable(table.data(), &size, FALSE, family,
                                               TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    if (status == NO_ERROR) return table;
    if (status != ERROR_INSUFFICIENT_BUFFER) {
      *error = "GetExtendedTcpTable: " + Win32ErrorText(status);
      return {};
    }
    table.resize(size + 4096);
  }
  *error = "GetExtendedTcpTable: the table kept growing";
  return {};
}

// The process owning the socket whose own end is `own` and whose other end is `other`; false when
// no such connection is in the table.
bool FindOwner(const Endpoint& own, const Endpoint& other, DWORD* pid, std::string* error) {
  const std::vector<char> table = ConnectionTable(own.family, error);
  if (table.empty()) return false;
  if (own.family == AF_INET) {
    const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
      const MIB_TCPROW_OWNER_PID& row = rows->table[i];
      if (std::memcmp(&row.dwLocalAddr, own.address, 4) == 0 &&
          PortOf(row.dwLocalPort) == own.port &&
          std::memcmp(&row.dwRemoteAddr, other.address, 4) == 0 &&
          PortOf(row.dwRemotePort) == other.port) {
        *pid = row.dwOwningPid;
        return true;
      }
    }
    return false;
  }
  const auto* rows = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(table.data());
  for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
    const MIB_TCP6ROW_OWNER_PID& row = rows->table[i];
    if (std::memcmp(row.ucLocalAddr, own.address, 16) == 0 && PortOf(row.dwLocalPort) == own.port &&
        std::memcmp(row.ucRemoteAddr, other.address, 16) == 0 &&
        PortOf(row.dwRemotePort) == other.port) {
      *pid = row.dwOwningPid;
      return true;
    }
  }
  return false;
}

struct HandleCloser {
  void operator()(HANDLE h) const { ::CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The user of a process's token, as a self-contained buffer holding a TOKEN_USER.
std::vector<char> TokenUserOf(HANDLE process, std::string* error) {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) {
    *error = "OpenProcessToken: " + Win32ErrorText(::GetLastError());
    return {};
  }
  const Handle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<char> user(size);
  if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) {
    *error = "GetTokenInformation: " + Win32ErrorText(::GetLastError());
    return {};
  }
  return user;
}

std::string SidText(PSID sid) {
  char* text = nullptr;
  if (!::ConvertSidToStringSidA(sid, &text)) return "an unreadable SID";
  std::string result(text);
  ::LocalFree(text);
  return result;
}

PeerCheck Unknown(std::string why) {
  PeerCheck check;
  check.account = PeerAccount::kUnknown;
  check.owner = std::move(why);
  return check;
}

}  // namespace

PeerCheck CheckPeerAccount(const TcpEndpoint& local, const TcpEndpoint& remote) {
  Endpoint ours, peers;
  if (!ParseEndpoint(local, &ours) || !ParseEndpoint(remote, &peers) ||
      ours.family != peers.family) {
    return Unknown("addresses " + local.address + " and " + remote.address + " not understood");
  }
  // The peer's row: its own end is our remote one.
  DWORD pid = 0;
  std::string error;
  if (!FindOwner(peers, ours, &pid, &error)) {
    return Unknown(error.empty() ? "the connection is not in the system's TCP table" : error);
  }
  // Pid 0 is the idle process: a table that leaves the owner out reports it (Wine does for
  // programs that are not its own). Nobody can be told apart then; the connection is refused.
  if (pid == 0) return Unknown("the system's TCP table names no owning process (pid 0)");

  const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) {
    // Another account's process cannot be opened by ours: that says enough.
    return Unknown("process " + std::to_string(pid) +
                   " cannot be opened: " + Win32ErrorText(::GetLastError()));
  }
  const std::vector<char> peer_user = TokenUserOf(process.get(), &error);
  const std::vector<char> own_user =
      peer_user.empty() ? std::vector<char>() : TokenUserOf(::GetCurrentProcess(), &error);
  if (peer_user.empty() || own_user.empty()) {
    return Unknown("process " + std::to_string(pid) + ": " + error);
  }
  PSID peer_sid = reinterpret_cast<const TOKEN_USER*>(peer_user.data())->User.Sid;
  PSID own_sid = reinterpret_cast<const TOKEN_USER*>(own_user.data())->User.Sid;
  PeerCheck check;
  check.account = ::EqualSid(peer_sid, own_sid) ? PeerAccount::kSame : PeerAccount::kOther;
  check.owner = "process " + std::to_string(pid) + " of " + SidText(peer_sid);
  return check;
}

}  // namespace brisken::platform
