/*
 * Builds the server's registry content as plain data, touching no registry itself.
 * ServerRegistration lists the values to write and ServerRegistrationKeys the top keys to delete;
 * a new top key in the first needs a matching entry in the second.
 */
#include "windows/registration_table.h"

#include <utility>

namespace brisken::windows {
namespace {

constexpr char kProgId[] = "Brisken.IO";
// Names the type library's subkey as well as the Version values, so COM finds the library only if
// this matches its real version.
constexpr char kTypeLibraryVersion[] = "4.0";
// The system's marshaler for dispatch interfaces.
constexpr char kDispatchProxy[] = "{00020420-0000-0000-C000-000000000046}";

}  // namespace

std::vector<pellam::RegistryEntry> ServerRegistration(const std::string& program,
                                                      const std::string& folder,
                                                      const ServerIds& ids) {
  const std::string class_key = "CLSID\\" + ids.clsid;
  const std::string library_key = "TypeLib\\" + ids.libid + "\\" + kTypeLibraryVersion;
  const std::string prog = kProgId;
  // The LocalServer32 value is a command line, so the path is quoted against spaces; the win64
  // value is a bare file path and is not.
  std::vector<pellam::RegistryEntry> entries = {
      {class_key, "", "IO"},
      {class_key + "\\LocalServer32", "", "\"" + program + "\""},
      {class_key + "\\ProgID", "", prog},
      {class_key + "\\TypeLib", "", ids.libid},
      {class_key + "\\Version", "", kTypeLibraryVersion},
      {prog, "", "IO"},
      {prog + "\\CLSID", "", ids.clsid},
      {library_key, "", "Brisken"},
      {library_key + "\\0\\win64", "", program},
      {library_key + "\\FLAGS", "", "0"},
      {library_key + "\\HELPDIR", "", folder},
  };
  // Four entries per interface, which with the eleven above makes nineteen.
  for (const auto& [iid, name] :
       {std::pair{ids.dispatch_iid, "_IO"}, std::pair{ids.events_iid, "__IO"}}) {
    const std::string key = "Interface\\" + iid;
    entries.push_back({key, "", name});
    entries.push_back({key + "\\ProxyStubClsid32", "", kDispatchProxy});
    entries.push_back({key + "\\TypeLib", "", ids.libid});
    entries.push_back({key + "\\TypeLib", "Version", kTypeLibraryVersion});
  }
  return entries;
}

std::vector<std::string> ServerRegistrationKeys(const ServerIds& ids) {
  // The TypeLib key is given without a version, so removing it takes every registered version of
  // the library.
  return {"CLSID\\" + ids.clsid, kProgId, "TypeLib\\" + ids.libid, "Interface\\" + ids.dispatch_iid,
          "Interface\\" + ids.events_iid};
}

}  // namespace brisken::windows
