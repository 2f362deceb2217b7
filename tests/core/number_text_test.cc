/*
 * Pins down how text is read as a number and how doubles are rounded to integers. Each text goes
 * through three functions, so their answers cannot drift apart: ParseNumberText must yield a value
 * exactly when IsNumericText accepts the whole text.
 */
#include "core/number_text.h"

#include <gtest/gtest.h>

namespace brisken {
namespace {

TEST(NumberTextTest, ReadsWholeAndLeadingNumbers) {
  struct Case {
    const char* text;
    bool numeric;
    double leading;
  } cases[] = {
      {"1", true, 1},
      {" 2.5 ", true, 2.5},
      {"\t-3\t", true, -3},
      {"1e3", true, 1000},
      {"45000abc", false, 45000},
      {"abc", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {".5", true, 0.5},
      {"1.", true, 1},
      {"+7", true, 7},
      {"1e", false, 1},
      {"1e+", false, 1},
      {"-", false, 0},
      {"1 2", false, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsNumericText(c.text), c.numeric) << '"' << c.text << '"';
    EXPECT_EQ(LeadingNumber(c.text), c.leading) << '"' << c.text << '"';
    EXPECT_EQ(ParseNumberText(c.text), c.numeric ? std::optional<double>(c.leading) : std::nullopt)
        << '"' << c.text << '"';
  }
}

TEST(NumberTextTest, RoundsHalfToEven) {
  EXPECT_EQ(RoundToInt32(2.5), 2);
  EXPECT_EQ(RoundToInt32(3.5), 4);
  EXPECT_EQ(RoundToInt32(-2.5), -2);
  EXPECT_EQ(RoundToInt32(2.6), 3);
  EXPECT_EQ(RoundToInt32(3e9), std::nullopt);
  // 32767.4 rounds to the top of the range, while 32767.5 goes to the even 32768 and is refused,
  // so the rounded value decides.
  EXPECT_EQ(RoundToInt16(32767.4), 32767);
  EXPECT_EQ(RoundToInt16(32767.5), std::nullopt);
}

}  // namespace
}  // namespace brisken
