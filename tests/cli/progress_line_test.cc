#include "cli/progress_line.h"

#include <gtest/gtest.h>

namespace brisken::cli {
namespace {

TEST(ProgressLineTest, TimeLeftWaitsForAFewSecondsOfRate) {
  ProgressLine line;
  // The first chunk arrives quickly after a slow connect: no guess from it.
  EXPECT_EQ(line.Text(2, 1000000, 50000000, 0.01).find("left"), std::string::npos);
  EXPECT_EQ(line.Text(8, 4000000, 50000000, 2.0).find("left"), std::string::npos);
  // 9 MB in the 3 s since bytes first moved: 3 MB/s, 40 MB to go.
  const std::string settled = line.Text(20, 10000000, 50000000, 3.01);
  EXPECT_NE(settled.find("3.0 MB/s  0:13 left"), std::string::npos) << settled;
}

TEST(ProgressLineTest, BarAndBytesNeverGoBack) {
  ProgressLine line;
  const std::string before = line.Text(60, 600000000, 1000000000, 1);
  // A file sent again from its start after a retry.
  const std::string after = line.Text(20, 200000000, 1000000000, 2);
  EXPECT_EQ(after.substr(0, after.find("  ")), before.substr(0, before.find("  ")));
  EXPECT_NE(after.find(" 60%  600.0 MB / 1000.0 MB"), std::string::npos) << after;
  // More than the total (counted twice) shows as the total.
  EXPECT_NE(line.Text(100, 1200000000, 1000000000, 3).find("1000.0 MB / 1000.0 MB"),
            std::string::npos);
}

TEST(ProgressLineTest, SmallUploadsAreCountedInKilobytes) {
  ProgressLine line;
  EXPECT_NE(line.Text(50, 21500, 43000, 1).find("21.5 KB / 43.0 KB"), std::string::npos);
  EXPECT_NE(ProgressLine().Text(50, 1500000, 3000000, 1).find("1.5 MB / 3.0 MB"),
            std::string::npos);
}

}  // namespace
}  // namespace brisken::cli
