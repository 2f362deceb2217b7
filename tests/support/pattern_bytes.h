// File contents for upload tests: every byte value occurs (TAB and 0x04 too), and a different seed
// gives different bytes.
#pragma once

#include <cstddef>
#include <string>

namespace brisken::testing {

inline std::string PatternBytes(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 17) % 256);
  return s;
}

}  // namespace brisken::testing
