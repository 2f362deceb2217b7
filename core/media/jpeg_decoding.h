// What every reading of a JPEG here shares: an error handler that turns libjpeg's fatal errors and
// its warnings about damaged data into a refusal, a source that reads the file in large blocks,
// the orientation a viewer shows the picture in, and the memory a decode would need.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace brisken::media {

// libjpeg reports a fatal error by calling error_exit, which must not return: we jump back to the
// function that started the work. Only C objects may live between that point and libjpeg.
struct JpegErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Every warning about the picture data (a cut-short file, a bad Huffman code, data missing before
// a marker) ends the work as an error does: such a picture decodes to grey, green or garbled rows.
// Only warnings about metadata are let through.
void InstallJpegErrors(JpegErrors* errors);

// Reads the file in large blocks: with whole MCUs in the buffer the Huffman decoder stays on its
// fast path, and memory stays one block whatever the file size.
inline constexpr size_t kReadBlock = 256 * 1024;

struct BlockSource {
  jpeg_source_mgr pub;
  FILE* file;
  JOCTET* buffer;  // kReadBlock bytes, owned by the caller
};

void UseBlockSource(j_decompress_ptr dec, BlockSource* src, FILE* file, JOCTET* buffer);

// Asks libjpeg to keep the markers read below (EXIF, ICC); call before jpeg_read_header.
void KeepMetadataMarkers(j_decompress_ptr dec);

// The EXIF orientation (1..8) of a picture whose header has been read with its markers kept; 1
// when there is none or it makes no sense.
int OrientationOf(j_decompress_ptr dec);

// True for the orientations that turn the picture a quarter (the stored width is shown as the
// height).
inline bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// Where pixel (x, y) of a picture stored w x h lands when it is shown the way its EXIF
// orientation says.
void UprightPosition(int orientation, int x, int y, int w, int h, int* ux, int* uy);

// The bytes the decoder will need for the output size set in dec (after jpeg_read_header and the
// choice of scale): whole-picture coefficient buffers for progressive and multi-scan files, row
// buffers for all.
int64_t DecodeMemoryNeeded(j_decompress_ptr dec);

}  // namespace brisken::media
