#include "core/media/jpeg_shrink.h"

#include <gtest/gtest.h>

#include "tests/core/media/jpeg_maker.h"
#include "tests/support/temp_dir.h"

namespace brisken::media {
namespace {

using testing::DecodeJpeg;
using testing::JpegPlan;
using testing::MakeJpeg;
using testing::ReadFileBytes;
using testing::TempDir;

TEST(ReducedHeightTest, RoundsHalvesToEven) {
  struct Case {
    int w, h, expected;
  } cases[] = {
      {3000, 2000, 427},  // 426.67
      {1280, 853, 426},   // 426.5, down to the even neighbour
      {1280, 855, 428},   // 427.5, up to the even neighbour
      {641, 100, 100},    // 99.84
      {4000, 3, 1},       // 0.48 would leave no row at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReducedHeight(c.w, c.h, 640), c.expected) << c.w << "x" << c.h;
  }
}

TEST(ShrinkJpegTest, CopiesNarrowPhotosAndReducesWideOnes) {
  TempDir dir;
  struct Case {
    int w, h, components;
    bool copied;
    int out_w, out_h;
    bool progressive = false;
  } cases[] = {
      {1200, 800, 3, false, 640, 427, true}, {640, 480, 3, true, 640, 480},
      {600, 4000, 3, true, 600, 4000},       {641, 481, 3, false, 640, 480},
      {3000, 2000, 3, false, 640, 427},      {1280, 853, 3, false, 640, 426},
      {1000, 500, 1, false, 640, 320},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    JpegPlan plan;
    plan.width = c.w;
    plan.height = c.h;
    plan.components = c.components;
    plan.progressive = c.progressive;
    const std::string src = dir.Sub("src.jpg");
    const std::string dst = dir.Sub("dst.jpg");
    const std::string bytes = MakeJpeg(src, plan);
    std::string error;
    ASSERT_TRUE(ShrinkJpeg(src, 640, dst, &error)) << error;
    const std::string out = ReadFileBytes(dst);
    EXPECT_EQ(out == bytes, c.copied);
    const auto decoded = DecodeJpeg(dst);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, c.out_w);
    EXPECT_EQ(decoded.height, c.out_h);
    EXPECT_EQ(decoded.components, c.components);
    // Averaging keeps the overall brightness; a dropped or black row would not.
    EXPECT_NEAR(decoded.mean, DecodeJpeg(src).mean, 2.0);
    EXPECT_FALSE(testing::ReadFileBytes(dst + ".part").size());
  }
}

TEST(ShrinkJpegTest, RefusesDamagedSourcesAndKeepsTheEarlierDestination) {
  TempDir dir;
  JpegPlan wide;
  wide.width = 1600;
  wide.height = 1200;
  wide.noise = true;
  const std::string good = MakeJpeg(dir.Sub("wide.jpg"), wide);
  JpegPlan narrow;
  narrow.noise = true;
  narrow.width = 320;
  narrow.height = 240;
  const std::string small = MakeJpeg(dir.Sub("narrow.jpg"), narrow);

  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"cut-wide.jpg", good.substr(0, good.size() / 2), "Premature end of JPEG file"},
      {"cut-narrow.jpg", small.substr(0, small.size() / 2), "Premature end of JPEG file"},
      {"text.jpg", std::string(2000, 'x'), "Not a JPEG file"},
      {"header-only.jpg", good.substr(0, 20), "Cannot read photo"},
  };
  const std::string dst = dir.WriteFile("dst.jpg", "earlier photo");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = dir.WriteFile(c.name, c.bytes);
    std::string error;
    EXPECT_FALSE(ShrinkJpeg(src, 640, dst, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find(src), std::string::npos) << error;
    EXPECT_EQ(ReadFileBytes(dst), "earlier photo");
    EXPECT_FALSE(testing::ReadFileBytes(dst + ".part").size());
  }
}

TEST(ShrinkJpegTest, ReportsMissingSourceAndUnwritableDestination) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(ShrinkJpeg(dir.Sub("gone.jpg"), 640, dir.Sub("out.jpg"), &error));
  EXPECT_NE(error.find("Cannot open photo " + dir.Sub("gone.jpg")), std::string::npos) << error;

  const std::string src = dir.Sub("a.jpg");
  MakeJpeg(src, JpegPlan{});
  EXPECT_FALSE(ShrinkJpeg(src, 640, dir.Sub("no/such/folder/out.jpg"), &error));
  EXPECT_NE(error.find("Cannot create"), std::string::npos) << error;
}

TEST(ReadJpegSizeTest, ReadsTheHeaderOnly) {
  TempDir dir;
  JpegPlan plan;
  plan.width = 800;
  plan.height = 600;
  const std::string bytes = MakeJpeg(dir.Sub("a.jpg"), plan);
  // The header alone is enough; the cut-off picture data is never read.
  const std::string cut = dir.WriteFile("cut.jpg", bytes.substr(0, bytes.size() / 3));
  JpegSize size;
  std::string error;
  ASSERT_TRUE(ReadJpegSize(cut, &size, &error)) << error;
  EXPECT_EQ(size.width, 800);
  EXPECT_EQ(size.height, 600);
  EXPECT_FALSE(ReadJpegSize(dir.WriteFile("b.jpg", "not a picture"), &size, &error));
}

}  // namespace
}  // namespace brisken::media
