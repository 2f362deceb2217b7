// The bridge's own section "Bridge" of "ZamtLocal.ini": the loopback port it listens on and the
// origins whose pages may drive the agent without being asked. Beneath the user's file a host may
// read a file of defaults that an installer puts beside the program ("bridge-defaults.ini", the
// same section), which a shop's administrator edits to set the door up for every user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brisken::bridge {

inline constexpr char kBridgeSection[] = "Bridge";
inline constexpr uint16_t kDefaultPort = 52741;
inline constexpr char kBridgeDefaultsFile[] = "bridge-defaults.ini";

struct BridgeSettings {
  uint16_t port = kDefaultPort;
  // Exact origins ("https://claims.example.com"), compared without regard to case.
  std::vector<std::string> allowed_origins;
  // "UnknownPeers=Admit": a connection whose account the system cannot tell (its connection table
  // names no owner, as Wine's does for programs that are not Windows programs) is admitted, with a
  // log line, rather than refused. Anything else, or nothing, refuses it.
  bool admit_unknown_peers = false;
};

// Reads section "Bridge" of the INI file at ini_path: "Port" (1..65535, else the default) and
// "AllowedOrigins" (separated by blanks or commas) and "UnknownPeers". A missing file gives the
// defaults. With defaults_path, a port or UnknownPeers that the user's file lacks (or leaves empty
// or invalid) is read from that file, and the origins either file lists are allowed: an origin the
// administrator allowed stays allowed when the user allows others.
BridgeSettings LoadBridgeSettings(const std::string& ini_path,
                                  const std::string& defaults_path = "");

// Removes origin from "AllowedOrigins"; *found tells whether it was there. False when the file
// cannot be written.
bool ForgetAllowedOrigin(const std::string& ini_path, const std::string& origin, bool* found);

// Adds origin to "AllowedOrigins" unless it is there already. False when the file cannot be
// written; the file is then unchanged.
bool RememberAllowedOrigin(const std::string& ini_path, const std::string& origin);

}  // namespace brisken::bridge
