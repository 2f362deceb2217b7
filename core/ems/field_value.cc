/*
 * Renders a field value as text according to its kind, and checks dates against the Gregorian
 * leap-year rule.
 */
#include "core/ems/field_value.h"

#include <cstdio>

namespace brisken::ems {

bool IsValidDate(int year, int month, int day) {
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // February gains its extra day only in a leap year, so 2000 ends it on 29 but 1900 on 28.
  int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= last;
}

std::string FieldValue::ToText() const {
  switch (kind) {
    case Kind::kDate: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
      return buf;
    }
    case Kind::kBool:
      return flag ? "True" : "False";
    case Kind::kText:
      break;
  }
  return text;
}

}  // namespace brisken::ems
