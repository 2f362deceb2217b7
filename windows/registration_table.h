// What registering the automation server writes below the classes root: the class with its
// ProgID "Brisken.IO", the type library and the two dispatch interfaces. Plain C++, so that the
// installer's build can write the same entries into the MSI.
#pragma once

#include <string>
#include <vector>

#include "httppost/registration.h"

namespace brisken::windows {

// The type library's identifiers in registry form ("{...}", upper case).
struct ServerIds {
  std::string clsid;
  std::string libid;
  std::string dispatch_iid;  // _IO
  std::string events_iid;    // __IO
};

// program: the full path of Brisken.exe; folder: the folder that holds it. In the order they are
// written; every key comes after the keys above it.
std::vector<pellam::RegistryEntry> ServerRegistration(const std::string& program,
                                                      const std::string& folder,
                                                      const ServerIds& ids);

// The keys unregistering removes whole.
std::vector<std::string> ServerRegistrationKeys(const ServerIds& ids);

}  // namespace brisken::windows
