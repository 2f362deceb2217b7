// Numbers written as text: table fields ("   1234.56", a memo block "        12"), the page's
// numeric strings and the settings file. Every layer reads them by the same rules: a decimal
// number with an optional sign, fraction and exponent, blanks (spaces, tabs) around it allowed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace brisken {

// True when text reads whole as one number, blanks around it allowed.
bool IsNumericText(const std::string& text);
// The number of text's leading numeric characters, 0 when it starts with none.
double LeadingNumber(const std::string& text);
// The value of text when all of it reads as one number; nullopt otherwise (a blank text included).
std::optional<double> ParseNumberText(const std::string& text);
// Rounds half to even; nullopt when the value lies outside the 32-bit (16-bit) range.
std::optional<int32_t> RoundToInt32(double value);
std::optional<int16_t> RoundToInt16(double value);

}  // namespace brisken
