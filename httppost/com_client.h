// AsyncCtl created through COM on Windows, by its class and interface identifiers, and given to the
// program with the binary interface of pellam.h: texts go in as 8-bit bytes (each the character of
// the same value, as the class keeps them) and come out the same way.
#pragma once

#include <string>

#include "httppost/pellam.h"

namespace pellam {

// A new instance holding one reference, or nullptr with *message: "Class not registered" when the
// class has no registration. A thread that has not joined COM joins a single-threaded apartment.
IAsyncCtl* CreateThroughCom(std::string* message);

}  // namespace pellam
