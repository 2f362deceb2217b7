// Thumbnails for the photo picker: a JPEG decoded at the strongest DCT reduction that still covers
// its place in the grid, turned upright as its EXIF orientation says, converted to sRGB when it
// carries an RGB colour profile, and reduced to exactly the size it is shown at. Decoding at 1/8
// reads a 12-megapixel photo in a few milliseconds; a full decode would take twenty times as long.
//
// DecodeThumbnail is safe to call from any thread: it touches nothing but the file and its result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/media/jpeg_shrink.h"

namespace brisken::media {

struct CellFit {
  int width = 0;
  int height = 0;
};

// The size a picture of width x height pixels is shown at in a cell: a picture taller than the
// cell's proportions fills its height, any other (the cell's own proportions included) its width.
CellFit FitInCell(int width, int height, int cell_width, int cell_height);

struct Thumbnail {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows of width pixels, three samples each, upright
};

// Decodes path into *thumbnail, fitted into a cell of cell_width x cell_height as FitInCell says
// (for the picture as a viewer shows it). False with *error naming the file for a missing,
// damaged or cut-short file, one that is no JPEG, or one that would need more than
// kDecodeMemoryLimit to decode.
bool DecodeThumbnail(const std::string& path, int cell_width, int cell_height, Thumbnail* thumbnail,
                     std::string* error);

}  // namespace brisken::media
