// Reading one memo text out of a ".dbt" file, dBASE III or dBASE IV style. The memo file is opened
// and closed for every read; nothing is cached.
#pragma once

#include <cstdint>
#include <string>

namespace brisken::ems {

// Reads the text that starts at block number block of the memo file at path (which must exist).
// On failure *message holds one of the memo messages of the table reader. A text without its end
// mark, or longer than the file, stops at the end of the file.
bool ReadMemoBlock(const std::string& path, int64_t block, std::string* text, std::string* message);

}  // namespace brisken::ems
