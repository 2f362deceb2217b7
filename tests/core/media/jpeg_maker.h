// Writes small JPEG fixtures for the media tests.
#pragma once

#include <string>

namespace brisken::testing {

struct JpegPlan {
  int width = 64;
  int height = 48;
  int components = 3;  // 1 grey, 3 colour
  int quality = 90;
  bool noise = false;  // random pixels instead of a smooth gradient
  bool progressive = false;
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
};
DecodedJpeg DecodeJpeg(const std::string& path);

}  // namespace brisken::testing
