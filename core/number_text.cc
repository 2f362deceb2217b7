/*
 * Finds the extent of a decimal number by its own scan and only then calls strtod, so hex, "inf"
 * and "nan", which strtod would accept, do not count. LeadingNumber and ParseNumberText share the
 * scan and differ in whether other text may follow.
 */
#include "core/number_text.h"

#include <cmath>
#include <cstdlib>

namespace brisken {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the decimal number at the start of s (sign, digits, fraction, exponent); 0 for none.
size_t NumberPrefix(const std::string& s, size_t start) {
  size_t i = start;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Counts digits on both sides of the point: "5." and ".5" are numbers, "." and "-" are not.
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    // The exponent counts only with a digit in it. In "2e+" the number is "2", so LeadingNumber
    // gives 2 and ParseNumberText nullopt.
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  return i - start;
}

size_t SkipBlanks(const std::string& s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

}  // namespace

bool IsNumericText(const std::string& text) { return ParseNumberText(text).has_value(); }

double LeadingNumber(const std::string& text) {
  size_t i = SkipBlanks(text, 0);
  size_t len = NumberPrefix(text, i);
  if (len == 0) return 0;
  return std::strtod(text.substr(i, len).c_str(), nullptr);
}

std::optional<double> ParseNumberText(const std::string& text) {
  size_t i = SkipBlanks(text, 0);
  size_t len = NumberPrefix(text, i);
  if (len == 0 || SkipBlanks(text, i + len) != text.size()) return std::nullopt;
  return std::strtod(text.substr(i, len).c_str(), nullptr);
}

std::optional<int32_t> RoundToInt32(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  double r = std::nearbyint(value);  // the default rounding mode rounds half to even
  // Tested after rounding and before the cast, which is undefined out of range: 2147483647.4 still
  // fits, 2147483647.5 does not.
  if (r < -2147483648.0 || r > 2147483647.0) return std::nullopt;
  return static_cast<int32_t>(r);
}

std::optional<int16_t> RoundToInt16(double value) {
  std::optional<int32_t> r = RoundToInt32(value);
  if (!r || *r < -32768 || *r > 32767) return std::nullopt;
  return static_cast<int16_t>(*r);
}

}  // namespace brisken
