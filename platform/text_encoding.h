// Text leaves the program as Unicode only at its edges (JSON, the bridge, the windows). Inside,
// table text is 8-bit Windows text and file names are bytes; these turn either into UTF-8 without
// ever failing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brisken::platform {

// Windows-1252 (table text) as UTF-8. The five bytes the code page leaves unassigned map to the
// control characters of the same number, as Windows does.
std::string Windows1252ToUtf8(std::string_view text);

// A file name as UTF-8: kept as it is when it already is valid UTF-8, else read as Windows-1252
// (names copied from Windows disks and old archives carry that encoding).
std::string FileNameToUtf8(std::string_view name);

// A name in the form two names that differ only in letter case share, the way Windows compares
// and orders file names: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters fold to
// upper case, in UTF-8 or, for a name that is not UTF-8, in Windows-1252. The result is for
// comparing and sorting, not for showing.
std::string FoldCase(std::string_view name);

// A hash of FoldCase(name), made without building the folded text for ASCII names.
uint64_t FoldedHash(std::string_view name);

// True when text is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsValidUtf8(std::string_view text);

}  // namespace brisken::platform
