// Registering the automation server: the class, its ProgID "Brisken.IO", the type library and the
// two dispatch interfaces, under HKEY_CURRENT_USER\Software\Classes for the user or under
// HKEY_LOCAL_MACHINE\Software\Classes for every user of the machine.
#pragma once

#include <string>

namespace brisken::windows {

enum class RegistrationScope { kUser, kMachine };

// program is the full path of Brisken.exe. False with *error naming the key that failed.
bool RegisterServer(const std::string& program, RegistrationScope scope, std::string* error);
// Removes what RegisterServer wrote; keys already gone are no failure.
bool UnregisterServer(RegistrationScope scope, std::string* error);

}  // namespace brisken::windows
