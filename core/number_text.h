// Reading numbers written as text in table fields ("   1234.56", a memo block "        12").
#pragma once

#include <optional>
#include <string>

namespace brisken::ems {

// The value of text when all of it reads as one decimal number (sign, digits, fraction, exponent),
// blanks around it allowed; nullopt otherwise (a blank field included).
std::optional<double> ParseNumberText(const std::string& text);

}  // namespace brisken::ems
