// One field of a table record as the reader hands it out: text (character, numeric and memo
// fields, and any date or logical value that does not read as one), a calendar date, or a boolean.
#pragma once

#include <string>

namespace brisken::ems {

struct FieldValue {
  enum class Kind { kText, kDate, kBool };

  Kind kind = Kind::kText;
  std::string text;
  int year = 0, month = 0, day = 0;  // kDate
  bool flag = false;                 // kBool

  static FieldValue Text(std::string t) {
    FieldValue v;
    v.text = std::move(t);
    return v;
  }
  static FieldValue Date(int y, int m, int d) {
    FieldValue v;
    v.kind = Kind::kDate;
    v.year = y;
    v.month = m;
    v.day = d;
    return v;
  }
  static FieldValue Bool(bool b) {
    FieldValue v;
    v.kind = Kind::kBool;
    v.flag = b;
    return v;
  }

  // Text as stored, a date as "YYYY-MM-DD", a boolean as "True" or "False".
  std::string ToText() const;

  bool operator==(const FieldValue&) const = default;
};

// True when y/m/d is a calendar date in years 100..9999.
bool IsValidDate(int year, int month, int day);

}  // namespace brisken::ems
