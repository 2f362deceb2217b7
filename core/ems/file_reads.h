// Positioned reads that turn the system's errors into text once, at the edge.
#pragma once

#include <cstdint>
#include <string>

namespace brisken::ems {

// Reads up to n bytes at offset into *out (resized to what was read: fewer only at the end of the
// file). False with *error set to the system's description on a read failure.
bool ReadAt(int fd, int64_t offset, size_t n, std::string* out, std::string* error);

// The system's description of errno value err.
std::string SystemError(int err);

}  // namespace brisken::ems
