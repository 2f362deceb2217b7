/*
 * Fits pictures into a fixed thumbnail cell and decodes JPEG files into RGB thumbnails, checking
 * size, orientation, colour and refusals. The decoding tests describe a picture in a JpegPlan,
 * have MakeJpeg write it into a temporary folder, and hand the path to DecodeThumbnail. JPEG is
 * lossy and the picture is rescaled, so pixels are judged by averages from MeanOf instead of exact
 * values. Damaged files must leave a message and an empty pixel buffer.
 */
#include "core/media/thumbnail_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/core/media/jpeg_maker.h"
#include "tests/support/temp_dir.h"

namespace brisken::media {
namespace {

using testing::JpegPlan;
using testing::MakeJpeg;
using testing::TempDir;

constexpr int kCellWidth = 132, kCellHeight = 99;

TEST(FitInCellTest, TallPicturesFillTheHeightAndAllOthersTheWidth) {
  // The side that limits the fit is filled and the other is scaled to a whole number: 3000x4000
  // gives 99 * 3000 / 4000 = 74.25, so 74. For 5000x2 the height works out at 0.05 and is raised
  // to 1, but a picture without width gives 0x0.
  struct Case {
    int w, h, width, height;
  } cases[] = {
      {4000, 3000, 132, 99},  // the cell's own proportions
      {3000, 4000, 74, 99},   // 74.25
      {1600, 900, 132, 74},   // 74.25
      {40, 30, 132, 99},      // small pictures are enlarged
      {5000, 2, 132, 1},      // never less than one pixel
      {0, 10, 0, 0},
  };
  for (const Case& c : cases) {
    const CellFit fit = FitInCell(c.w, c.h, kCellWidth, kCellHeight);
    EXPECT_EQ(fit.width, c.width) << c.w << "x" << c.h;
    EXPECT_EQ(fit.height, c.height) << c.w << "x" << c.h;
  }
}

// The mean of channel c over a rectangle of the thumbnail.
double MeanOf(const Thumbnail& t, int c, int x0, int y0, int x1, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) sum += t.rgb[(static_cast<size_t>(y) * t.width + x) * 3 + c];
  // The right and bottom edges are exclusive. An empty rectangle would give NaN, so callers must
  // pass at least one pixel.
  return sum / ((x1 - x0) * (y1 - y0));
}

TEST(DecodeThumbnailTest, FitsEveryKindOfPictureIntoTheCellUpright) {
  TempDir dir;
  struct Case {
    const char* name;
    int w, h, components;
    bool progressive;
    int orientation;
    int width, height;
  } cases[] = {
      {"landscape", 1600, 1200, 3, false, 0, 132, 99},
      {"portrait", 900, 1200, 3, false, 0, 74, 99},
      {"grey", 400, 300, 1, false, 0, 132, 99},
      {"progressive", 800, 600, 3, true, 0, 132, 99},
      {"small", 40, 30, 3, false, 0, 132, 99},
      {"upside down", 2000, 1500, 3, false, 3, 132, 99},
      {"turned a quarter", 2000, 1500, 3, false, 6, 74, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JpegPlan plan;
    plan.width = c.w;
    plan.height = c.h;
    plan.components = c.components;
    plan.progressive = c.progressive;
    plan.orientation = c.orientation;
    plan.top_band = true;
    const std::string path = dir.Sub("photo.jpg");
    MakeJpeg(path, plan);
    Thumbnail t;
    std::string error;
    ASSERT_TRUE(DecodeThumbnail(path, kCellWidth, kCellHeight, &t, &error)) << error;
    ASSERT_EQ(t.width, c.width);
    ASSERT_EQ(t.height, c.height);
    ASSERT_EQ(t.rgb.size(), static_cast<size_t>(t.width) * t.height * 3);
    // The bright band over the stored picture's top quarter, where a viewer shows it.
    const int w = t.width, h = t.height;
    // Orientation 3 shows the stored picture turned by 180 degrees, so its top lands at the
    // bottom; 6 turns it a quarter clockwise, so its top lands on the right and 2000x1500 is
    // fitted as 1500x2000.
    const bool top = c.orientation == 0, bottom = c.orientation == 3, right = c.orientation == 6;
    // A strip of an eighth, 99 / 8 = 12 rows, stays well inside the band's quarter, so blur at the
    // band's edge cannot tip the mean.
    EXPECT_EQ(MeanOf(t, 0, 0, 0, w, h / 8) > 128, top);
    EXPECT_EQ(MeanOf(t, 0, 0, h - h / 8, w, h) > 128, bottom);
    EXPECT_EQ(MeanOf(t, 0, w - w / 8, 0, w, h) > 128, right);
  }
}

TEST(DecodeThumbnailTest, ShowsTheColoursInSrgb) {
  TempDir dir;
  for (const bool wide_gamut : {false, true}) {
    SCOPED_TRACE(wide_gamut ? "Adobe RGB" : "no profile");
    JpegPlan plan;
    plan.width = 1200;
    plan.height = 900;
    plan.flat = true;
    plan.colour[0] = 60;
    plan.colour[1] = 170;
    plan.colour[2] = 80;
    plan.quality = 100;
    // Both passes store the same numbers, and only the embedded profile changes the colour they
    // stand for, so a decoder that ignored it would fail the second pass.
    unsigned char expected[3] = {plan.colour[0], plan.colour[1], plan.colour[2]};
    if (wide_gamut) {
      plan.icc = testing::AdobeRgbProfile();
      testing::AdobeRgbAsSrgb(plan.colour, expected);
    }
    MakeJpeg(dir.Sub("flat.jpg"), plan);
    Thumbnail t;
    std::string error;
    ASSERT_TRUE(DecodeThumbnail(dir.Sub("flat.jpg"), kCellWidth, kCellHeight, &t, &error)) << error;
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(MeanOf(t, c, 0, 0, t.width, t.height), expected[c], 3) << "channel " << c;
    }
  }
}

TEST(DecodeThumbnailTest, RefusesDamagedFilesWithAMessageNamingThem) {
  TempDir dir;
  JpegPlan plan;
  plan.width = 800;
  plan.height = 600;
  plan.noise = true;
  const std::string good = MakeJpeg(dir.Sub("good.jpg"), plan);
  // A small progressive file whose frame header claims 65,500 x 65,500 pixels: decoding it would
  // need gigabytes of coefficients, which are never asked for.
  plan.progressive = true;
  std::string huge = MakeJpeg(dir.Sub("progressive.jpg"), plan);
  // The marker takes 2 bytes, the segment length 2 and the sample precision 1, so the height and
  // width, 2 bytes each, begin 5 bytes after the marker's start.
  huge.replace(huge.find("\xFF\xC2") + 5, 4, "\xFF\xDC\xFF\xDC");
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"cut.jpg", good.substr(0, good.size() / 2), "Premature end of JPEG file"},
      {"text.jpg", std::string(2000, 'x'), "Not a JPEG file"},
      {"header-only.jpg", good.substr(0, 20), "Cannot read photo"},
      {"claims-huge.jpg", huge, "too large to decode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.WriteFile(c.name, c.bytes);
    Thumbnail t;
    std::string error;
    EXPECT_FALSE(DecodeThumbnail(path, kCellWidth, kCellHeight, &t, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    // A file cut in half can yield rows before its data runs out, and those must not stay in the
    // thumbnail.
    EXPECT_TRUE(t.rgb.empty());
  }
  Thumbnail t;
  std::string error;
  EXPECT_FALSE(DecodeThumbnail(dir.Sub("missing.jpg"), kCellWidth, kCellHeight, &t, &error));
  EXPECT_NE(error.find("Cannot open photo"), std::string::npos) << error;
  EXPECT_FALSE(DecodeThumbnail(dir.path(), kCellWidth, kCellHeight, &t, &error)) << "a folder";
}

}  // namespace
}  // namespace brisken::media
