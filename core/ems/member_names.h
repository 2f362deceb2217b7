// Finding the members of an estimate set whatever their letter case on disk. Estimating systems
// write from Windows, often in upper case (12345A.AD1, 12345.DBT), while the program asks for the
// endings in lower case. A name is tried as written, then with its extension in lower and upper
// case, then whole in upper and lower case; only then is the folder listed, at most once per folder
// for the resolver given, so keep one resolver for one operation over many files.
#pragma once

#include <string>

#include "platform/fs.h"

namespace brisken::ems {

// The path as it is on disk, or "" when nothing of that name exists in any letter case.
std::string ResolveMember(platform::CaseInsensitiveResolver& resolver, const std::string& path);

// The path as it is on disk when it names a file longer than zero bytes, else "".
std::string ResolveExistingFile(platform::CaseInsensitiveResolver& resolver,
                                const std::string& path);

}  // namespace brisken::ems
