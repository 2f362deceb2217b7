/*
 * Builds the registry entries of the control and its type library as plain lists; nothing here
 * touches a registry. The class list hangs from three root keys, and ClassRegistrationKeys names
 * the same three for removal, so a root added to one must be added to the other.
 */
#include "httppost/registration.h"

#include <tuple>

#include "httppost/pellam.h"

namespace pellam {

std::vector<RegistryEntry> ClassRegistration(const std::string& library_path) {
  const std::string clsid = GuidText(kClsidAsyncCtl);
  const std::string cls = "CLSID\\" + clsid;
  const std::string prog = kProgId;
  const std::string vprog = kVersionIndependentProgId;
  // The links run both ways: each ProgID leads to the class key through CLSID, and the class key
  // names both ProgIDs. CurVer leads from the version-independent name to the current one.
  return {
      {prog, "", kClassDescription},
      {prog + "\\CLSID", "", clsid},
      {vprog, "", kClassDescription},
      {vprog + "\\CLSID", "", clsid},
      {vprog + "\\CurVer", "", prog},
      {cls, "", kClassDescription},
      {cls + "\\ProgID", "", prog},
      {cls + "\\VersionIndependentProgID", "", vprog},
      {cls + "\\Programmable", "", std::nullopt},
      {cls + "\\InprocServer32", "", library_path},
      {cls + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {cls + "\\TypeLib", "", GuidText(kLibidPellam)},
  };
}

std::vector<RegistryEntry> TypeLibraryRegistration(const std::string& library_path,
                                                   const std::string& folder) {
  // The universal marshaler for the dual interface, the dispatch marshaler for the events.
  constexpr char kTypeLibraryProxy[] = "{00020424-0000-0000-C000-000000000046}";
  constexpr char kDispatchProxy[] = "{00020420-0000-0000-C000-000000000046}";
  const std::string libid = GuidText(kLibidPellam);
  const std::string library = "TypeLib\\" + libid + "\\1.0";
  std::vector<RegistryEntry> entries = {
      {library, "", "Pellam 1.0 Type Library"},
      {library + "\\0\\win64", "", library_path},
      {library + "\\FLAGS", "", "8"},
      {library + "\\HELPDIR", "", folder},
  };
  // Each interface adds five entries to the four above, so the list holds 14. Both refer back to
  // the library by GUID and version, which must match the key built above.
  for (const auto& [iid, name, proxy] :
       {std::tuple{kIidIAsyncCtl, "IAsyncCtl", kTypeLibraryProxy},
        std::tuple{kIidAsyncCtlEvents, "_IAsyncCtlEvents", kDispatchProxy}}) {
    const std::string key = "Interface\\" + GuidText(iid);
    entries.push_back({key, "", name});
    entries.push_back({key + "\\ProxyStubClsid", "", proxy});
    entries.push_back({key + "\\ProxyStubClsid32", "", proxy});
    entries.push_back({key + "\\TypeLib", "", libid});
    entries.push_back({key + "\\TypeLib", "Version", "1.0"});
  }
  return entries;
}

std::vector<std::string> ClassRegistrationKeys() {
  return {"CLSID\\" + GuidText(kClsidAsyncCtl), kProgId, kVersionIndependentProgId};
}

}  // namespace pellam
