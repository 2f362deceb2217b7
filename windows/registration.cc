/*
 * Applies the registration table to the registry and takes it out again. Both directions build
 * full key paths from the same scope root and the same type library ids, so unregistering must use
 * the scope that registering used.
 */
#include "platform/win32/windows_api.h"  // first: see there

#include "brisken_typelib.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "windows/com_variant.h"
#include "windows/registration.h"
#include "windows/registration_table.h"

namespace brisken::windows {
namespace {

std::string TextOf(const GUID& guid) {
  wchar_t text[40];
  // The returned length includes the terminating null: a GUID in braces gives 39, so 38 characters
  // are kept. Zero means failure and yields an empty text.
  const int n = ::StringFromGUID2(guid, text, 40);
  return NarrowText(text, n > 0 ? static_cast<size_t>(n - 1) : 0);
}

ServerIds OwnIds() {
  // Filled by position: the order must follow the fields of ServerIds, since four strings in the
  // wrong order would still compile.
  return {TextOf(CLSID_IO), TextOf(LIBID_Brisken), TextOf(DIID__IO), TextOf(DIID___IO)};
}

std::string ClassesRoot(RegistrationScope scope) {
  return scope == RegistrationScope::kUser ? "HKEY_CURRENT_USER\\Software\\Classes\\"
                                           : "HKEY_LOCAL_MACHINE\\Software\\Classes\\";
}

}  // namespace

bool RegisterServer(const std::string& program, RegistrationScope scope, std::string* error) {
  platform::Registry registry = platform::Registry::ForUser();
  for (const pellam::RegistryEntry& entry :
       ServerRegistration(program, platform::ParentOf(program), OwnIds())) {
    const std::string key = ClassesRoot(scope) + entry.key;
    // Each entry of ServerRegistration carries a value, so it is dereferenced unchecked; a
    // key-only entry would need its own branch. Entries written before a failure stay.
    if (!registry.CreateKey(key) || !registry.SetValue(key, entry.name, *entry.value)) {
      *error = "cannot write " + key;
      return false;
    }
  }
  return true;
}

bool UnregisterServer(RegistrationScope scope, std::string* error) {
  platform::Registry registry = platform::Registry::ForUser();
  for (const std::string& key : ServerRegistrationKeys(OwnIds())) {
    const std::string full = ClassesRoot(scope) + key;
    if (registry.KeyExists(full) && !registry.DeleteKey(full)) {
      *error = "cannot remove " + full;
      return false;
    }
  }
  return true;
}

}  // namespace brisken::windows
