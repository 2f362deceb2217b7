/*
 * Builds automation values and converts them to numbers, booleans and text. A value has one type
 * tag and a field for each kind of payload, with dates sharing the double as a day count. ToInt16
 * narrows the result of ToInt32, which takes non-text values from Number; text must pass
 * IsNumericText before strtod reads it. Failures return nullopt and set the caller's CallError.
 * ParseDateText stands apart and yields a local time_t instead of a day count.
 */
#include "core/automation/variant.h"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/fs.h"

namespace brisken::automation {
namespace {

size_t SkipBlanks(const std::string& s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

std::string TrimBlanks(const std::string& s) {
  size_t begin = SkipBlanks(s, 0), end = s.size();
  while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
  return s.substr(begin, end - begin);
}

// Days from 1899-12-30 to the given civil date (proleptic Gregorian).
long DaysFromCivil(int y, int m, int d) {
  // The year is taken to start in March, so that a leap day falls at its end; January and February
  // belong to the year before.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted to round down: y = -1 gives era
  // -1 and yoe 399.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // Day of the March-based year: 1 January gives (153 * 10 + 2) / 5 + 1 - 1 = 306.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;  // 25569: 1899-12-30 to 1970-01-01
}

// Inverse of DaysFromCivil, on the same March-based year and 400-year eras of 146097 days.
void CivilFromDays(long days, int* y, int* m, int* d) {
  long z = days - 25569 + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  // The corrections take out the leap days before dividing by 365, so that the last day of a leap
  // year does not spill into the next.
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

}  // namespace

Variant Variant::Bool(bool b) {
  Variant v(Type::kBool);
  v.bool_ = b;
  return v;
}

Variant Variant::Int(int64_t i) {
  Variant v(Type::kInt);
  v.int_ = i;
  return v;
}

Variant Variant::Double(double d) {
  Variant v(Type::kDouble);
  v.double_ = d;
  return v;
}

Variant Variant::Text(std::string s) {
  Variant v(Type::kText);
  v.text_ = std::move(s);
  return v;
}

Variant Variant::Date(double days) {
  Variant v(Type::kDate);
  v.double_ = days;
  return v;
}

Variant Variant::DateOf(int year, int month, int day) {
  return Date(static_cast<double>(DaysFromCivil(year, month, day)));
}

// An empty value and a date are not numeric, although Number gives 0 and the day count for them.
bool Variant::IsNumeric() const {
  switch (type_) {
    case Type::kBool:
    case Type::kInt:
    case Type::kDouble:
      return true;
    case Type::kText:
      return IsNumericText(text_);
    case Type::kEmpty:
    case Type::kDate:
      return false;
  }
  return false;
}

double Variant::Number() const {
  switch (type_) {
    case Type::kBool:
      return bool_ ? -1 : 0;
    case Type::kInt:
      return static_cast<double>(int_);
    case Type::kDouble:
    case Type::kDate:
      return double_;
    case Type::kText:
      return LeadingNumber(text_);
    case Type::kEmpty:
      return 0;
  }
  return 0;
}

std::string Variant::ToText() const {
  char buf[64];
  switch (type_) {
    case Type::kEmpty:
      return "";
    case Type::kBool:
      return bool_ ? "True" : "False";
    case Type::kInt:
      return std::to_string(int_);
    case Type::kDouble:
      // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as "0.3".
      std::snprintf(buf, sizeof buf, "%.15g", double_);
      return buf;
    case Type::kText:
      return text_;
    case Type::kDate: {
      int y, m, d;
      // floor keeps the time fraction at 0 or above for days before the epoch too.
      double whole = std::floor(double_);
      CivilFromDays(static_cast<long>(whole), &y, &m, &d);
      // A time that rounds to 0 seconds prints as the date alone; 25569.5 gives 43200 seconds,
      // "1970-01-01 12:00:00".
      long secs = std::lround((double_ - whole) * 86400.0);
      if (secs == 0) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
      } else {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02ld:%02ld:%02ld", y, m, d, secs / 3600,
                      secs / 60 % 60, secs % 60);
      }
      return buf;
    }
  }
  return "";
}

const char* CallErrorText(CallError error) {
  switch (error) {
    case CallError::kNone:
      return "";
    case CallError::kTypeMismatch:
      return "Type mismatch.";
    case CallError::kOverflow:
      return "Overflow.";
    case CallError::kUnknownName:
      return "Unknown name.";
    case CallError::kMemberNotFound:
      return "Member not found.";
    case CallError::kBadParamCount:
      return "Invalid number of parameters.";
  }
  return "";
}

// Empty converts to 0, True to -1 and a date to its rounded day count. Text that is not wholly
// numeric is a type mismatch, although Number would accept its leading digits.
std::optional<int32_t> Variant::ToInt32(CallError* error) const {
  *error = CallError::kNone;
  if (type_ == Type::kText && !IsNumericText(text_)) {
    *error = CallError::kTypeMismatch;
    return std::nullopt;
  }
  std::optional<int32_t> n =
      RoundToInt32(type_ == Type::kText ? std::strtod(text_.c_str(), nullptr) : Number());
  if (!n) *error = CallError::kOverflow;
  return n;
}

std::optional<int16_t> Variant::ToInt16(CallError* error) const {
  std::optional<int32_t> n = ToInt32(error);
  if (!n) return std::nullopt;
  // ToInt32 has already set the error for its own failures; this adds the narrower range, so 40000
  // overflows here.
  if (*n < -32768 || *n > 32767) {
    *error = CallError::kOverflow;
    return std::nullopt;
  }
  return static_cast<int16_t>(*n);
}

std::optional<bool> Variant::ToBool(CallError* error) const {
  *error = CallError::kNone;
  if (type_ == Type::kBool) return bool_;
  if (type_ != Type::kText) return Number() != 0;
  const std::string word = platform::ToLowerAscii(TrimBlanks(text_));
  if (word == "true") return true;
  if (word == "false") return false;
  // Text that is neither word still counts when numeric: "0" is false, "-1" is true.
  if (IsNumericText(text_)) return std::strtod(text_.c_str(), nullptr) != 0;
  *error = CallError::kTypeMismatch;
  return std::nullopt;
}

std::optional<std::time_t> ParseDateText(const std::string& text) {
  int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0, used = 0;
  const char* s = text.c_str();
  while (*s == ' ') ++s;
  // %n is not counted in sscanf's result, so 3 means the whole date was read. On "12/31/2024" the
  // first format stops at the slash and the second overwrites m, d and y.
  if (std::sscanf(s, "%4d-%2d-%2d%n", &y, &m, &d, &used) == 3 ||
      std::sscanf(s, "%2d/%2d/%4d%n", &m, &d, &y, &used) == 3) {
    s += used;
  } else {
    return std::nullopt;
  }
  while (*s == ' ' || *s == 'T') ++s;
  if (*s) {
    // The first %n records the end of the minutes in case no seconds follow: "14:30" gives n = 2
    // and used = 5, "14:30:15" gives n = 3 and used = 8.
    int n = std::sscanf(s, "%2d:%2d%n:%2d%n", &hh, &mm, &used, &ss, &used);
    if (n < 2) return std::nullopt;
    s += used;
    while (*s == ' ') ++s;
    if ((s[0] == 'P' || s[0] == 'p') && (s[1] == 'M' || s[1] == 'm')) {
      if (hh < 1 || hh > 12) return std::nullopt;
      // 12 PM stays 12 and 1 PM becomes 13; in the AM branch 12 becomes 0.
      hh = hh % 12 + 12;
      s += 2;
    } else if ((s[0] == 'A' || s[0] == 'a') && (s[1] == 'M' || s[1] == 'm')) {
      if (hh < 1 || hh > 12) return std::nullopt;
      hh %= 12;
      s += 2;
    }
    while (*s == ' ') ++s;
    if (*s) return std::nullopt;
  }
  // Years below 100 are refused, not placed in a century: "01/02/24" gives nullopt.
  if (y < 100 || m < 1 || m > 12 || d < 1 || d > 31 || hh > 23 || mm > 59 || ss > 59)
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_hour = hh;
  tm.tm_min = mm;
  tm.tm_sec = ss;
  // A negative value makes mktime work out whether daylight saving time applies.
  tm.tm_isdst = -1;
  // mktime normalises tm in place, so 2023-02-30 comes back as 2 March and fails the comparison
  // with d and m.
  std::time_t t = std::mktime(&tm);
  if (t == -1 || tm.tm_mday != d || tm.tm_mon != m - 1) return std::nullopt;  // 02/30 etc.
  return t;
}

}  // namespace brisken::automation
