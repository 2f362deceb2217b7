// Shared libraries loaded while the program runs, the way the component system loads an
// in-process server: by path, kept loaded for the life of the process.
#pragma once

#include <string>

namespace brisken::platform {

// Loads the library at path; nullptr with *error set to the loader's reason.
void* LoadSharedLibrary(const std::string& path, std::string* error);
// The address of an exported function; nullptr when the library has none of that name.
void* LibrarySymbol(void* library, const char* name);
// The file name a library called base has here: "libbase.so", or "Base.dll" on Windows.
std::string SharedLibraryFileName(const std::string& base);
// The command a user types to register the component library named base by hand, for messages:
// "pellam-regsvr PATH/libpellam.so", or "regsvr32 PATH\Pellam.dll" on Windows.
std::string RegisterCommandFor(const std::string& base);

}  // namespace brisken::platform
