// Writes small JPEG fixtures for the media tests.
#pragma once

#include <string>
#include <vector>

namespace brisken::testing {

struct JpegPlan {
  int width = 64;
  int height = 48;
  int components = 3;  // 1 grey, 3 colour
  int quality = 90;
  bool noise = false;  // random pixels instead of a smooth gradient
  bool progressive = false;
  // A bright band over the top quarter and black below, instead of the gradient: shows which way
  // up a picture came out.
  bool top_band = false;
  // Upright light and dark stripes this many pixels a period, instead of the gradient.
  int stripe_period = 0;
  // One colour everywhere, instead of the gradient.
  bool flat = false;
  unsigned char colour[3] = {0, 0, 0};
  int orientation = 0;  // written as an EXIF Orientation tag when not 0
  std::string icc;      // written as an ICC profile when not empty
};

// Encodes a picture of the given size into path; returns the file's bytes.
std::string MakeJpeg(const std::string& path, const JpegPlan& plan);

// Decoded size and the mean of the first colour channel, for checking a reduced file.
struct DecodedJpeg {
  bool ok = false;
  int width = 0;
  int height = 0;
  int components = 0;
  double mean = 0;
  std::vector<unsigned char> pixels;  // rows of width x components samples
  // The mean of channel c over the rectangle [x0, x1) x [y0, y1).
  double MeanOf(int c, int x0, int y0, int x1, int y1) const;
};
DecodedJpeg DecodeJpeg(const std::string& path);

// A wide-gamut profile as cameras embed it: Adobe RGB (1998), its primaries and a 2.2 curve.
std::string AdobeRgbProfile();
// What a colour-managed viewer shows, in sRGB, for the Adobe RGB colour rgb.
void AdobeRgbAsSrgb(const unsigned char rgb[3], unsigned char srgb[3]);

}  // namespace brisken::testing
