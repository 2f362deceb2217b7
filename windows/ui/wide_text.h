// Where the program's byte strings meet the windows' UTF-16. Text read from an estimate's tables
// is Windows-1252 whatever the system's code page; file names, messages and captions are in the
// system's ANSI code page, as the file functions gave them.
#pragma once

#include <string>
#include <string_view>

namespace brisken::windows {

std::wstring WideText(std::string_view bytes);
std::wstring WideTableText(std::string_view bytes);

}  // namespace brisken::windows
