/*
 * Reads and rewrites the bridge's section of the INI files, going back to the files on each call
 * and caching nothing here. Loading lays the user's file over the defaults file, while remembering
 * and forgetting an origin read and write only the one file they are given. The origins are stored
 * as one string, split at blanks and commas when read and joined with blanks when written.
 */
#include "bridge/bridge_settings.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "bridge/origin_policy.h"
#include "platform/fs.h"
#include "platform/ini_file.h"

namespace brisken::bridge {
namespace {

constexpr char kPortKey[] = "Port";
constexpr char kOriginsKey[] = "AllowedOrigins";
constexpr char kUnknownPeersKey[] = "UnknownPeers";
constexpr size_t kValueLimit = 8192;

std::vector<std::string> SplitOrigins(std::string text) {
  std::replace(text.begin(), text.end(), ',', ' ');
  std::istringstream in(text);
  std::vector<std::string> origins;
  for (std::string origin; in >> origin;) origins.push_back(origin);
  return origins;
}

std::string ReadOrigins(const std::string& ini_path) {
  return platform::GetPrivateProfileString(kBridgeSection, kOriginsKey, "", kValueLimit, ini_path);
}

}  // namespace

BridgeSettings LoadBridgeSettings(const std::string& ini_path, const std::string& defaults_path) {
  std::vector<std::string> files{ini_path};  // the first that says wins
  if (!defaults_path.empty()) files.push_back(defaults_path);
  BridgeSettings settings;
  // Goes from the lowest layer up, so a valid port or a non-empty UnknownPeers in the user's file
  // overwrites the one beneath it, while the origins of both files add up.
  for (auto file = files.rbegin(); file != files.rend(); ++file) {
    const std::string port =
        platform::GetPrivateProfileString(kBridgeSection, kPortKey, "", 16, *file);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The whole text must be a number in range: "80x" stops before the end, "70000" is too large
    // and an empty value does not parse, so each leaves the port found so far.
    if (ec == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535)
      settings.port = static_cast<uint16_t>(value);
    const std::string peers =
        platform::GetPrivateProfileString(kBridgeSection, kUnknownPeersKey, "", 16, *file);
    if (!peers.empty()) settings.admit_unknown_peers = platform::ToLowerAscii(peers) == "admit";
    for (std::string& origin : SplitOrigins(ReadOrigins(*file)))
      settings.allowed_origins.push_back(std::move(origin));
  }
  return settings;
}

bool RememberAllowedOrigin(const std::string& ini_path, const std::string& origin) {
  std::string origins = ReadOrigins(ini_path);
  for (const std::string& known : SplitOrigins(origins))
    if (SameOrigin(known, origin)) return true;
  if (!origins.empty()) origins += ' ';
  origins += origin;
  return platform::WritePrivateProfileString(kBridgeSection, kOriginsKey, origins, ini_path);
}

bool ForgetAllowedOrigin(const std::string& ini_path, const std::string& origin, bool* found) {
  std::string kept;
  *found = false;
  for (const std::string& known : SplitOrigins(ReadOrigins(ini_path))) {
    if (SameOrigin(known, origin)) {
      *found = true;
      continue;
    }
    kept += (kept.empty() ? "" : " ") + known;
  }
  // Without a match nothing is written and the call still succeeds.
  return !*found ||
         platform::WritePrivateProfileString(kBridgeSection, kOriginsKey, kept, ini_path);
}

}  // namespace brisken::bridge
