/*
 * Converts byte strings to UTF-8 and folds letter case for comparing names. Names that are valid
 * UTF-8 are decoded, folded by code point and encoded again; other names are folded byte by byte
 * as Windows-1252. IsValidUtf8 makes that choice for the whole name, and the decoder in FoldCase
 * relies on it for its bounds. FoldedHash must agree with FoldCase, so a change to ASCII folding
 * has to be made in both.
 */
#include "platform/text_encoding.h"

#include <cstdint>

namespace brisken::platform {
namespace {

// U+20AC and the rest of 0x80..0x9F; 0 marks the five unassigned bytes.
constexpr uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The lead byte tells the length and each later byte carries six bits: 0x20AC becomes E2 82 AC.
void AppendUtf8(uint32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | c >> 6));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | c >> 12));
    out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | c >> 18));
    out->push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

uint32_t FoldCodePoint(uint32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // Only a to z fold below 0xE0. From there to 0xFE the capital is 32 lower, except for the
  // division sign 0xF7, which has no case.
  if (c < 0xE0) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : c - 32;
  if (c == 0xFF) return 0x178;
  // Here capitals are even and the small letter follows, so clearing the low bit folds: 0x101
  // gives 0x100.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~1u;
  // In these ranges the capitals are odd, so an even code steps back by one: 0x13A gives 0x139.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c - !(c & 1);
  // Final sigma, 0x3C2, is left out because no capital stands 32 below it.
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

// Windows-1252 lower-case letters and their upper-case bytes.
char FoldWindows1252(char ch) {
  const auto b = static_cast<uint8_t>(ch);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 32);
  switch (b) {
    case 0x9A:
    case 0x9C:
    case 0x9E:
      return static_cast<char>(b - 16);
    case 0xFF:
      return static_cast<char>(0x9F);
  }
  return ch;
}

}  // namespace

std::string Windows1252ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto b = static_cast<uint8_t>(ch);
    uint32_t c = b;
    // Unassigned bytes keep c equal to the byte itself, as do those outside 0x80 to 0x9F.
    if (b >= 0x80 && b < 0xA0 && kHigh[b - 0x80] != 0) c = kHigh[b - 0x80];
    AppendUtf8(c, &out);
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    int more;
    // min is the smallest code point that needs this length; it exposes overlong forms such as C0
    // 80, which decodes to 0.
    uint32_t c, min;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      more = 1, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      more = 2, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      more = 3, c = b & 0x07, min = 0x10000;
    } else {
      return false;
    }
    // i + more is the index of the sequence's last byte, so a sequence cut off by the end of the
    // text fails before it is read.
    if (i + more >= text.size()) return false;
    for (int k = 1; k <= more; ++k) {
      const auto t = static_cast<uint8_t>(text[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = c << 6 | (t & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

std::string FoldCase(std::string_view name) {
  std::string out(name);
  bool ascii = true;
  for (char& ch : out) {
    if (static_cast<uint8_t>(ch) >= 0x80) {
      ascii = false;
    } else if (ch >= 'a' && ch <= 'z') {
      ch = static_cast<char>(ch - 32);
    }
  }
  if (ascii) return out;  // the usual case: no decoding
  if (!IsValidUtf8(name)) {
    for (char& ch : out) ch = FoldWindows1252(ch);
    return out;
  }
  out.clear();
  for (size_t i = 0; i < name.size();) {
    const auto b = static_cast<uint8_t>(name[i]);
    const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The mask strips the length bits from the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    uint32_t c = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) c = c << 6 | (static_cast<uint8_t>(name[i + k]) & 0x3F);
    AppendUtf8(FoldCodePoint(c), &out);
    i += len;
  }
  return out;
}

uint64_t FoldedHash(std::string_view name) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (char ch : name) {
    if (static_cast<uint8_t>(ch) >= 0x80) {
      // Start over at the first non-ASCII byte: how it folds depends on whether the whole name is
      // valid UTF-8, which only FoldCase settles.
      h = 14695981039346656037ull;
      for (char f : FoldCase(name)) h = (h ^ static_cast<uint8_t>(f)) * 1099511628211ull;
      return h;
    }
    const char folded = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
    h = (h ^ static_cast<uint8_t>(folded)) * 1099511628211ull;
  }
  return h;
}

std::string FileNameToUtf8(std::string_view name) {
  return IsValidUtf8(name) ? std::string(name) : Windows1252ToUtf8(name);
}

}  // namespace brisken::platform
