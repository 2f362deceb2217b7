// The automation VARIANT as the program uses it: empty, boolean, integer, double, text or date,
// with the conversions of the automation rules ("numeric" text, rounding half to even, type
// mismatch).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "core/number_text.h"

namespace brisken::automation {

// How an automation call fails; the page sees these as the standard dispatch errors.
enum class CallError {
  kNone,
  kTypeMismatch,
  kOverflow,
  kUnknownName,
  kMemberNotFound,
  kBadParamCount
};

// The standard description of a dispatch error ("Type mismatch."), "" for kNone.
const char* CallErrorText(CallError error);

class Variant {
 public:
  enum class Type { kEmpty, kBool, kInt, kDouble, kText, kDate };

  Variant() = default;
  static Variant Bool(bool b);
  static Variant Int(int64_t i);
  static Variant Double(double d);
  static Variant Text(std::string s);
  // A date as days since 1899-12-30 (the automation date), fraction = time of day.
  static Variant Date(double days);
  static Variant DateOf(int year, int month, int day);

  Type type() const { return type_; }
  bool IsEmpty() const { return type_ == Type::kEmpty; }
  bool bool_value() const { return bool_; }
  int64_t int_value() const { return int_; }
  double double_value() const { return double_; }
  const std::string& text_value() const { return text_; }

  // Numbers and booleans, and texts that read whole as a number (blanks around it allowed).
  bool IsNumeric() const;
  // The number of a numeric value; a text gives the number of its leading numeric characters (0
  // when it has none); a bool gives -1 or 0.
  double Number() const;
  // The value as text: numbers in their shortest decimal form, booleans "True"/"False", dates
  // "YYYY-MM-DD" (with " HH:MM:SS" when there is a time).
  std::string ToText() const;
  // Conversion to a 16-bit integer with rounding half to even; a text must be numeric.
  std::optional<int16_t> ToInt16(CallError* error) const;
  std::optional<int32_t> ToInt32(CallError* error) const;
  // Conversion to a boolean: numbers are true when not 0; a text must read "True" or "False"
  // (any case) or be numeric.
  std::optional<bool> ToBool(CallError* error) const;

  bool operator==(const Variant& other) const = default;

 private:
  explicit Variant(Type type) : type_(type) {}

  Type type_ = Type::kEmpty;
  bool bool_ = false;
  int64_t int_ = 0;
  double double_ = 0;
  std::string text_;
};

// Reads a date text ("YYYY-MM-DD", "MM/DD/YYYY", optionally followed by "HH:MM[:SS]") into local
// calendar time; nullopt when it is no valid date.
std::optional<std::time_t> ParseDateText(const std::string& text);

}  // namespace brisken::automation
