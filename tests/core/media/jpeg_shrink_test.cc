/*
 * Checks that ShrinkJpeg copies a photo that is narrow enough as shown, reduces a wider one to the
 * target width, and refuses a source it cannot fully decode. Most tests build a source with
 * MakeJpeg in a temporary folder, shrink it to 640 pixels and measure the result with DecodeJpeg.
 * Failures are judged by the error text and by what is left at the destination. ReducedHeight and
 * ReadJpegSize, which deal with sizes alone, have tests of their own.
 */
#include "core/media/jpeg_shrink.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "tests/core/media/jpeg_maker.h"
#include "tests/support/temp_dir.h"

namespace brisken::media {
namespace {

using testing::DecodeJpeg;
using testing::JpegPlan;
using testing::MakeJpeg;
using testing::ReadFileBytes;
using testing::TempDir;

// The expected height is h * 640 / w. Rounding halves up would also turn 427.5 into 428, but it
// would turn 426.5 into 427, so the second and third rows are both needed to pin the rule down.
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
  // A width of exactly 640 is still copied and 641 is already reduced, its height going from 481
  // to 480 (480.25). The 600 x 4000 row shows that height alone does not trigger a reduction.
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
    // Equal bytes are the sign of a plain copy; a photo that was decoded and encoded again is
    // expected to differ.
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

// The wide photo would be reduced and the narrow one copied, so the cut files show that picture
// data is checked on both paths. Noise compresses badly, which makes the files large enough for a
// cut or a zeroed block at the middle to hit picture data and not the headers.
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

  // A whole 4 KiB block of zeros from a disk or a transfer that lost it.
  std::string zeroed = good;
  zeroed.replace(good.size() / 2, 4096, 4096, '\0');
  const std::string kEnd = "\xFF\xD9";
  // The message is only a part of the expected error, which must also name the source path.
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"cut-wide.jpg", good.substr(0, good.size() / 2), "Premature end of JPEG file"},
      {"cut-narrow.jpg", small.substr(0, small.size() / 2), "Premature end of JPEG file"},
      // Cut short, but ending in an end-of-image marker as if whole.
      {"cut-ended-wide.jpg", good.substr(0, good.size() / 2) + kEnd, "Corrupt JPEG data"},
      {"cut-ended-narrow.jpg", small.substr(0, small.size() / 2) + kEnd, "Corrupt JPEG data"},
      {"zeroed-block.jpg", zeroed, "Corrupt JPEG data"},
      {"text.jpg", std::string(2000, 'x'), "Not a JPEG file"},
      {"header-only.jpg", good.substr(0, 20), "Cannot read photo"},
  };
  // Written once, before the loop, so the same earlier photo has to survive every failed call.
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

// Going from 2000 to 640 pixels puts 3.125 source columns into each output column. The finest
// stripes the output can hold need two columns a period, or 6.25 source pixels, so periods of 2, 3
// and 4 are all too fine. Picking single source columns would turn them into broad false stripes.
TEST(ShrinkJpegTest, StripesTooFineForTheTargetBecomeEvenGreyNotFalseStripes) {
  TempDir dir;
  for (int period : {2, 3, 4}) {
    SCOPED_TRACE("period " + std::to_string(period));
    JpegPlan plan;
    plan.width = 2000;
    plan.height = 1500;
    plan.components = 1;
    plan.quality = 95;
    plan.stripe_period = period;
    MakeJpeg(dir.Sub("stripes.jpg"), plan);
    std::string error;
    ASSERT_TRUE(ShrinkJpeg(dir.Sub("stripes.jpg"), 640, dir.Sub("out.jpg"), &error)) << error;
    const auto out = DecodeJpeg(dir.Sub("out.jpg"));
    ASSERT_TRUE(out.ok);
    // Away from the edges, every column is the stripes' average.
    const double mean = out.MeanOf(0, 8, 8, out.width - 8, out.height - 8);
    // Averaging each column over its height first evens out coding noise, so what deviates from
    // the mean is a leftover vertical stripe.
    double worst = 0;
    for (int x = 8; x < out.width - 8; ++x) {
      worst = std::max(worst, std::abs(out.MeanOf(0, x, 8, x + 1, out.height - 8) - mean));
    }
    EXPECT_LT(worst, 6.0);
    // The integer divisions count the light and dark columns as MakeJpeg paints them. Period 3 has
    // two light and one dark, giving 153.3 + 8.3 = 161.7; period 2 gives 115 + 12.5 = 127.5.
    const double light = 230.0 * ((period + 1) / 2) / period, dark = 25.0 * (period / 2) / period;
    EXPECT_NEAR(mean, light + dark, 3.0);
  }
}

TEST(ShrinkJpegTest, TurnsPhotosUprightAndJudgesTheirWidthAsShown) {
  TempDir dir;
  // Stored 2000 x 1500 with a bright band along the top; shown 1500 x 2000 when turned a quarter.
  struct Case {
    // EXIF values: 1 is upright as stored, 3 needs a half turn, 6 a quarter turn clockwise and 8 a
    // quarter turn anticlockwise. Clockwise takes the top band to the right. For 6 and 8 the
    // height follows from the turned size: 2000 * 640 / 1500 = 853.3, so 853.
    int orientation;
    int width, height;
    // Where the band ends up: the mean brightness of the left, right, top and bottom eighths.
    bool left, right, top, bottom;
  } cases[] = {
      {1, 640, 480, false, false, true, false},
      {3, 640, 480, false, false, false, true},
      {6, 640, 853, false, true, false, false},
      {8, 640, 853, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("orientation " + std::to_string(c.orientation));
    JpegPlan plan;
    plan.width = 2000;
    plan.height = 1500;
    plan.top_band = true;
    plan.orientation = c.orientation;
    const std::string src = dir.Sub("turned.jpg");
    MakeJpeg(src, plan);
    std::string error;
    ASSERT_TRUE(ShrinkJpeg(src, 640, dir.Sub("out.jpg"), &error)) << error;
    const auto out = DecodeJpeg(dir.Sub("out.jpg"));
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.width, c.width);
    EXPECT_EQ(out.height, c.height);
    const int w = out.width, h = out.height;
    // The band fills a quarter of the picture, so an eighth along its own edge lies wholly inside
    // it and averages near 255. An eighth along a neighbouring edge crosses it for a quarter of
    // its length and averages about 64, well under 128.
    EXPECT_EQ(out.MeanOf(0, 0, 0, w / 8, h) > 128, c.left);
    EXPECT_EQ(out.MeanOf(0, w - w / 8, 0, w, h) > 128, c.right);
    EXPECT_EQ(out.MeanOf(0, 0, 0, w, h / 8) > 128, c.top);
    EXPECT_EQ(out.MeanOf(0, 0, h - h / 8, w, h) > 128, c.bottom);
    // No orientation tag is written: the pixels are upright.
    EXPECT_EQ(ReadFileBytes(dir.Sub("out.jpg")).find("Exif"), std::string::npos);
  }
  // Stored 800 wide but shown 600 wide: narrow enough, so the file goes as it is, tag and all.
  JpegPlan portrait;
  portrait.width = 800;
  portrait.height = 600;
  portrait.orientation = 6;
  const std::string bytes = MakeJpeg(dir.Sub("portrait.jpg"), portrait);
  JpegSize size;
  std::string error;
  ASSERT_TRUE(ReadJpegSize(dir.Sub("portrait.jpg"), &size, &error)) << error;
  // The size keeps the orientation as stored, and Upright() swaps the sides: 800 x 600 becomes 600
  // wide, below the 640 limit.
  EXPECT_EQ(size.orientation, 6);
  EXPECT_EQ(size.Upright().width, 600);
  ASSERT_TRUE(ShrinkJpeg(dir.Sub("portrait.jpg"), 640, dir.Sub("copy.jpg"), &error)) << error;
  EXPECT_EQ(ReadFileBytes(dir.Sub("copy.jpg")), bytes);
}

TEST(ShrinkJpegTest, ConvertsAWideGamutPhotoToSrgb) {
  TempDir dir;
  JpegPlan plan;
  plan.width = 1600;
  plan.height = 1200;
  // In a flat picture neither averaging nor colour subsampling can shift the samples, so a change
  // in colour comes from the profile conversion, apart from small coding errors that quality 100
  // keeps low.
  plan.flat = true;
  plan.colour[0] = 60;
  plan.colour[1] = 170;
  plan.colour[2] = 80;
  plan.quality = 100;
  plan.icc = testing::AdobeRgbProfile();
  unsigned char expected[3];
  testing::AdobeRgbAsSrgb(plan.colour, expected);

  MakeJpeg(dir.Sub("adobe.jpg"), plan);
  std::string error;
  ASSERT_TRUE(ShrinkJpeg(dir.Sub("adobe.jpg"), 640, dir.Sub("out.jpg"), &error)) << error;
  const auto out = DecodeJpeg(dir.Sub("out.jpg"));
  ASSERT_TRUE(out.ok);
  const auto in = DecodeJpeg(dir.Sub("adobe.jpg"));
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c));
    EXPECT_NEAR(out.MeanOf(c, 100, 100, 540, 380), expected[c], 3.0);
    // Far enough from the stored values that keeping them would be caught.
  }
  // Guards the test itself: red and green together must move by more than 20. Had the stored
  // values been kept, both could not then pass the tolerance of 3 above.
  EXPECT_GT(std::abs(in.MeanOf(1, 100, 100, 540, 380) - expected[1]) +
                std::abs(in.MeanOf(0, 100, 100, 540, 380) - expected[0]),
            20.0);
}

TEST(ShrinkJpegTest, RefusesAPictureTooLargeToDecodeBeforeAllocatingIt) {
  TempDir dir;
  // Small real files whose frame headers claim 65,500 x 65,500 pixels.
  struct Case {
    // A progressive decoder must hold coefficients for the whole picture, so this claim has to be
    // refused by its estimated memory. A baseline file can be decoded row by row, and is expected
    // to fail because its data run out long before the claimed height.
    const char* name;
    bool progressive;
    const char* message;
  } cases[] = {
      {"claims-progressive.jpg", true, "MiB to decode"},
      {"claims-baseline.jpg", false, "Corrupt JPEG data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JpegPlan plan;
    plan.width = 640;
    plan.height = 480;
    plan.noise = true;
    plan.progressive = c.progressive;
    std::string bytes = MakeJpeg(dir.Sub("real.jpg"), plan);
    const size_t frame = bytes.find(c.progressive ? "\xFF\xC2" : "\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // After the frame marker come two length bytes and one precision byte, so height and width
    // start at offset 5. FF DC is 65,500; at three bytes a pixel such a picture would take about
    // 12 GiB.
    bytes.replace(frame + 5, 4, "\xFF\xDC\xFF\xDC");  // height and width
    const std::string src = dir.WriteFile(c.name, bytes);
    const std::string dst = dir.Sub("out.jpg");

#ifdef _WIN32
    // Without fork the call runs here, and its peak memory goes unmeasured.
    std::string error;
    EXPECT_FALSE(ShrinkJpeg(src, 640, dst, &error)) << "accepted";
#else
    // In a child process, so that its peak memory can be measured on its own.
    int pipe_fds[2];
    // The pipe brings the child's error text back, as memory written after the fork is not shared
    // with the parent.
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      std::string error;
      // The exit code is inverted on purpose: 0 means the photo was refused, as the test wants,
      // and 1 that it was accepted.
      const bool ok = ShrinkJpeg(src, 640, dst, &error);
      (void)!::write(pipe_fds[1], error.data(), error.size());
      ::_exit(ok ? 1 : 0);
    }
    ::close(pipe_fds[1]);
    std::string error;
    char buffer[512];
    // Reading ends when no write end is open any more, which is why the parent closes its own
    // first; otherwise this loop would never finish.
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) error.append(buffer, n);
    ::close(pipe_fds[0]);
    int status = 0;
    rusage usage{};
    // wait4 reports the resource use of this one child, where getrusage would merge all children
    // waited for so far.
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "accepted";
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's shadow memory, inherited by the child, dwarfs it
    // Linux gives ru_maxrss in kilobytes, so the bound is 64 MiB for the whole child process.
    EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "kilobytes at peak";
#endif
#endif
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find(src), std::string::npos) << error;
    // The folder is new and no case writes a destination, so a file found here could only come
    // from a refused call.
    EXPECT_FALSE(std::filesystem::exists(dst));
  }
}

TEST(ShrinkJpegTest, ReportsMissingSourceAndUnwritableDestination) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(ShrinkJpeg(dir.Sub("gone.jpg"), 640, dir.Sub("out.jpg"), &error));
  EXPECT_NE(error.find("Cannot open photo " + dir.Sub("gone.jpg")), std::string::npos) << error;
#ifndef _WIN32  // a Windows folder holds no FIFOs
  // A FIFO is refused, never waited on.
  ASSERT_EQ(::mkfifo(dir.Sub("pipe.jpg").c_str(), 0644), 0);
  // Nothing has the FIFO open for writing, so an ordinary blocking open for reading would hang the
  // test here.
  EXPECT_FALSE(ShrinkJpeg(dir.Sub("pipe.jpg"), 640, dir.Sub("out.jpg"), &error));
  EXPECT_NE(error.find("not a plain file"), std::string::npos) << error;
  JpegSize size;
  EXPECT_FALSE(ReadJpegSize(dir.Sub("pipe.jpg"), &size, &error));
#endif

  const std::string src = dir.Sub("a.jpg");
  MakeJpeg(src, JpegPlan{});
  // The default plan is 64 pixels wide, so this failure arises while copying and not while
  // reducing.
  EXPECT_FALSE(ShrinkJpeg(src, 640, dir.Sub("no/such/folder/out.jpg"), &error));
  EXPECT_NE(error.find("Cannot create"), std::string::npos) << error;
}

TEST(ReadJpegSizeTest, ReadsTheHeaderOnly) {
  TempDir dir;
  JpegPlan plan;
  plan.width = 800;
  plan.height = 600;
  // The size stands in the frame header near the start. The picture has to be big enough that the
  // first third of its file still holds that header.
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
