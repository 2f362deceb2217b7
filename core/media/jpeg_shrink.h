// Reading and reducing JPEG photos with libjpeg-turbo. Every failure, a damaged or cut-short file
// included, comes back as false with a message naming the file; nothing is thrown and the process
// never ends on a bad photo.
#pragma once

#include <string>

namespace brisken::media {

struct JpegSize {
  int width = 0;
  int height = 0;
};

// Reads only the header. False with *error for a missing file or one that is not a JPEG.
bool ReadJpegSize(const std::string& path, JpegSize* size, std::string* error);

// The height a picture h pixels high gets when its width w is reduced to max_width: h × (max_width
// / w) rounded to the nearest integer, halves to even; never below 1.
int ReducedHeight(int w, int h, int max_width);

// Makes dst a copy of the JPEG src no wider than max_width pixels. A picture at most that wide is
// copied byte for byte (after its data has been checked to decode); a wider one is decoded once,
// at the largest DCT scale that keeps it at least max_width wide, averaged down to exactly
// max_width × ReducedHeight and encoded once with the encoder's default settings. Rows stream
// through, so memory does not grow with the picture. dst is written under a temporary name and
// renamed into place: on failure an earlier dst is left as it was and no partial file remains.
bool ShrinkJpeg(const std::string& src, int max_width, const std::string& dst, std::string* error);

}  // namespace brisken::media
