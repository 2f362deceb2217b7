// Reading and reducing JPEG photos with libjpeg-turbo. Every failure, a damaged or cut-short file
// included, comes back as false with a message naming the file; nothing is thrown and the process
// never ends on a bad photo.
#pragma once

#include <cstdint>
#include <string>

namespace brisken::media {

// A photo whose decoding would need more memory than this is refused before anything is
// allocated (a damaged or hostile header can claim 65,500 x 65,500 pixels).
inline constexpr int64_t kDecodeMemoryLimit = int64_t{512} << 20;

struct JpegSize {
  int width = 0;  // as stored
  int height = 0;
  int orientation = 1;  // EXIF: 1 upright, 3 upside down, 6 and 8 turned a quarter, ...
  // The size a viewer shows, with the orientation applied.
  JpegSize Upright() const {
    return orientation >= 5 ? JpegSize{height, width, 1} : JpegSize{width, height, 1};
  }
};

// Reads only the header. False with *error for a missing file or one that is not a JPEG.
bool ReadJpegSize(const std::string& path, JpegSize* size, std::string* error);

// The height a picture h pixels high gets when its width w is reduced to max_width: h × (max_width
// / w) rounded to the nearest integer, halves to even; never below 1.
int ReducedHeight(int w, int h, int max_width);

// Makes dst a copy of the JPEG src no wider than max_width pixels as a viewer shows it. A picture
// at most that wide is copied byte for byte (after its data has been checked to decode); a wider
// one is decoded once, at the strongest DCT scale that leaves at least twice the target, reduced
// with a Lanczos filter to exactly max_width × ReducedHeight, turned upright as its EXIF
// orientation says, converted to sRGB when it carries an RGB colour profile, and encoded once with
// the encoder's default settings (no metadata). Rows stream through, so memory does not grow with
// the picture. Damaged picture data (anything libjpeg warns about) and a picture that would need
// more than kDecodeMemoryLimit are refused. dst is written under a temporary name and renamed into
// place: on failure an earlier dst is left as it was and no partial file remains.
bool ShrinkJpeg(const std::string& src, int max_width, const std::string& dst, std::string* error);

}  // namespace brisken::media
