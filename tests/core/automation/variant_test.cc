/*
 * Pins down how loosely typed call arguments turn into 16-bit numbers, text and dates. Conversions
 * report failure through an empty optional, with an error code for numbers, and dates are held as
 * day counts with the time as a fraction.
 */
#include "core/automation/variant.h"

#include <gtest/gtest.h>

namespace brisken::automation {
namespace {

// Halves round to the even neighbour: 4.5 gives 4 and 5.5 gives 6. True is -1 and an empty value
// 0. 40000 and -32769 fall outside -32768 to 32767.
TEST(VariantTest, ToInt16) {
  struct Case {
    Variant value;
    std::optional<int16_t> want;
    CallError error;
  } cases[] = {
      {Variant::Int(2), 2, CallError::kNone},
      {Variant::Text("2"), 2, CallError::kNone},
      {Variant::Text(" 4.5 "), 4, CallError::kNone},
      {Variant::Double(5.5), 6, CallError::kNone},
      {Variant::Bool(true), -1, CallError::kNone},
      {Variant(), 0, CallError::kNone},
      {Variant::Text("two"), std::nullopt, CallError::kTypeMismatch},
      {Variant::Text("2x"), std::nullopt, CallError::kTypeMismatch},
      {Variant::Int(40000), std::nullopt, CallError::kOverflow},
      {Variant::Text("-32769"), std::nullopt, CallError::kOverflow},
  };
  for (const Case& c : cases) {
    // Left unset on purpose of the check: ToInt16 must write kNone on success too.
    CallError error;
    EXPECT_EQ(c.value.ToInt16(&error), c.want) << c.value.ToText();
    EXPECT_EQ(error, c.error) << c.value.ToText();
  }
}

TEST(VariantTest, ToText) {
  EXPECT_EQ(Variant::Int(-7).ToText(), "-7");
  EXPECT_EQ(Variant::Double(2.5).ToText(), "2.5");
  EXPECT_EQ(Variant::Bool(true).ToText(), "True");
  EXPECT_EQ(Variant().ToText(), "");
  EXPECT_EQ(Variant::DateOf(2024, 2, 29).ToText(), "2024-02-29");
  // Day 0 is 1899-12-30. Adding 0.5 to a day means noon, and the time is printed only when there
  // is one.
  EXPECT_EQ(Variant::DateOf(1899, 12, 30).Number(), 0);
  EXPECT_EQ(Variant::Date(Variant::DateOf(2000, 1, 1).Number() + 0.5).ToText(),
            "2000-01-01 12:00:00");
}

TEST(VariantTest, ParseDateText) {
  for (const char* good : {"2024-03-01", "03/01/2024", "2024-03-01 13:45", "3/1/2024 1:45 PM",
                           "2024-03-01 13:45:10"}) {
    EXPECT_TRUE(ParseDateText(good).has_value()) << good;
  }
  // Month 13, February 30 and hour 25 are refused, not carried over, and text left after a valid
  // date spoils it.
  for (const char* bad :
       {"", "yesterday", "2024-13-01", "02/30/2024", "2024-03-01 25:00", "2024-03-01 junk"}) {
    EXPECT_FALSE(ParseDateText(bad).has_value()) << bad;
  }
  EXPECT_EQ(*ParseDateText("03/01/2024 1:45 PM"), *ParseDateText("2024-03-01 13:45"));
}

}  // namespace
}  // namespace brisken::automation
