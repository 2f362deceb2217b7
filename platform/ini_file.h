// Private-profile (INI) file functions with the rules of their Windows namesakes: section and key
// names compare without regard to case; values are trimmed and, on read, lose one pair of
// surrounding quotes; a write replaces or adds one key and keeps every other line of the file; a
// missing file or section is created on write.
#pragma once

#include <cstddef>
#include <string>

namespace brisken::platform {

// Returns the value of key in section, or default_value when either is missing or the file cannot
// be read. At most size - 1 characters are returned, like a buffer of size characters.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& default_value, size_t size,
                                    const std::string& path);

// Writes key = value into section. False when the file cannot be written; the file is then left
// as it was.
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path);

}  // namespace brisken::platform
