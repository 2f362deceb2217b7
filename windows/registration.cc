#include "platform/win32/windows_api.h"  // first: see there

#include <utility>
#include <vector>

#include "brisken_typelib.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "windows/com_variant.h"
#include "windows/registration.h"

namespace brisken::windows {
namespace {

constexpr char kProgId[] = "Brisken.IO";
constexpr char kTypeLibraryVersion[] = "4.0";
// The system's marshaler for dispatch interfaces.
constexpr char kDispatchProxy[] = "{00020420-0000-0000-C000-000000000046}";

std::string TextOf(const GUID& guid) {
  wchar_t text[40];
  const int n = ::StringFromGUID2(guid, text, 40);
  return NarrowText(text, n > 0 ? static_cast<size_t>(n - 1) : 0);
}

std::string ClassesRoot(RegistrationScope scope) {
  return scope == RegistrationScope::kUser ? "HKEY_CURRENT_USER\\Software\\Classes"
                                           : "HKEY_LOCAL_MACHINE\\Software\\Classes";
}

// The top keys the registration owns, below the classes root.
std::vector<std::string> OwnKeys() {
  return {"CLSID\\" + TextOf(CLSID_IO), kProgId, "TypeLib\\" + TextOf(LIBID_Brisken),
          "Interface\\" + TextOf(DIID__IO), "Interface\\" + TextOf(DIID___IO)};
}

}  // namespace

bool RegisterServer(const std::string& program, RegistrationScope scope, std::string* error) {
  const std::string root = ClassesRoot(scope) + "\\";
  const std::string clsid = TextOf(CLSID_IO), libid = TextOf(LIBID_Brisken);
  const std::string class_key = root + "CLSID\\" + clsid;
  const std::string library_key = root + "TypeLib\\" + libid + "\\" + kTypeLibraryVersion;
  // key, value name, value
  std::vector<std::tuple<std::string, std::string, std::string>> values = {
      {class_key, "", "IO"},
      {class_key + "\\LocalServer32", "", "\"" + program + "\""},
      {class_key + "\\ProgID", "", kProgId},
      {class_key + "\\TypeLib", "", libid},
      {class_key + "\\Version", "", kTypeLibraryVersion},
      {root + kProgId, "", "IO"},
      {root + kProgId + "\\CLSID", "", clsid},
      {library_key, "", "Brisken"},
      {library_key + "\\0\\win64", "", program},
      {library_key + "\\FLAGS", "", "0"},
      {library_key + "\\HELPDIR", "", platform::ParentOf(program)},
  };
  for (const auto& [iid, name] : {std::pair{DIID__IO, "_IO"}, std::pair{DIID___IO, "__IO"}}) {
    const std::string key = root + "Interface\\" + TextOf(iid);
    values.emplace_back(key, "", name);
    values.emplace_back(key + "\\ProxyStubClsid32", "", kDispatchProxy);
    values.emplace_back(key + "\\TypeLib", "", libid);
    values.emplace_back(key + "\\TypeLib", "Version", kTypeLibraryVersion);
  }
  platform::Registry registry = platform::Registry::ForUser();
  for (const auto& [key, name, value] : values) {
    if (!registry.CreateKey(key) || !registry.SetValue(key, name, value)) {
      *error = "cannot write " + key;
      return false;
    }
  }
  return true;
}

bool UnregisterServer(RegistrationScope scope, std::string* error) {
  platform::Registry registry = platform::Registry::ForUser();
  for (const std::string& key : OwnKeys()) {
    const std::string full = ClassesRoot(scope) + "\\" + key;
    if (registry.KeyExists(full) && !registry.DeleteKey(full)) {
      *error = "cannot remove " + full;
      return false;
    }
  }
  return true;
}

}  // namespace brisken::windows
