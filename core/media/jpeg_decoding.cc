/*
 * Gives libjpeg its error and input callbacks, then interprets the header it has read. Errors and
 * picture-data warnings both leave through the longjmp in ErrorExit, so the caller must have run
 * setjmp on the same JpegErrors before libjpeg can fail. Input goes from the FILE through the
 * caller's buffer, refilled whenever libjpeg runs dry. Markers must be requested before the header
 * is read, because the orientation is looked up in the list libjpeg kept.
 */
#include "core/media/jpeg_decoding.h"

#include <cstring>

#include <jerror.h>

namespace brisken::media {
namespace {

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  // Valid because pub is the first member of JpegErrors, so both share one address; BlockSource
  // relies on the same layout.
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  const int code = cinfo->err->msg_code;
  // ErrorExit formats the message from the msg_code already set, so a refused warning keeps its
  // own text.
  if (code != JWRN_JFIF_MAJOR && code != JWRN_BOGUS_ICC) ErrorExit(cinfo);
  cinfo->err->num_warnings++;
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr dec) {
  auto* src = reinterpret_cast<BlockSource*>(dec->src);
  // A short read is fine, but 0 means end of file or a read error, and both are refused as a
  // premature end.
  const size_t n = std::fread(src->buffer, 1, kReadBlock, src->file);
  if (n == 0) {
    WARNMS(dec, JWRN_JPEG_EOF);  // refused in EmitMessage; the end marker is only a guard
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = 2;
    return TRUE;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  return TRUE;
}

// A skip may run past the buffer: with 262144 bytes left, skipping 300000 refills once and then
// steps over 37856. At end of file the refill jumps out, which ends the loop.
void SkipInputData(j_decompress_ptr dec, long count) {
  auto* src = reinterpret_cast<BlockSource*>(dec->src);
  while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
    count -= static_cast<long>(src->pub.bytes_in_buffer);
    FillInputBuffer(dec);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

// EXIF keeps its numbers in the byte order its TIFF header names.
struct TiffReader {
  const JOCTET* data;
  size_t size;
  bool big_endian;
  // Subtracting instead of adding keeps a huge offset from wrapping around; U16 and U32 check
  // nothing themselves.
  bool Has(size_t offset, size_t n) const { return offset <= size && n <= size - offset; }
  unsigned U16(size_t o) const {
    return big_endian ? (data[o] << 8) | data[o + 1] : data[o] | (data[o + 1] << 8);
  }
  uint32_t U32(size_t o) const {
    return big_endian ? (uint32_t{U16(o)} << 16) | U16(o + 2)
                      : U16(o) | (uint32_t{U16(o + 2)} << 16);
  }
};

int OrientationInExif(const JOCTET* data, size_t size) {
  constexpr size_t kHeader = 6;  // "Exif\0\0"
  // The 8 extra bytes are the TIFF header, so the byte-order mark and the U32 at offset 4 can be
  // read without Has.
  if (size < kHeader + 8 || std::memcmp(data, "Exif\0\0", kHeader) != 0) return 1;
  TiffReader tiff{data + kHeader, size - kHeader, data[kHeader] == 'M'};
  const size_t ifd = tiff.U32(4);
  if (!tiff.Has(ifd, 2)) return 1;
  const unsigned entries = tiff.U16(ifd);
  for (unsigned i = 0; i < entries; ++i) {
    const size_t entry = ifd + 2 + 12 * static_cast<size_t>(i);
    // Ends the walk at the end of the data, whatever entry count the file claims.
    if (!tiff.Has(entry, 12)) return 1;
    constexpr unsigned kOrientationTag = 0x0112, kShort = 3;
    if (tiff.U16(entry) != kOrientationTag) continue;
    if (tiff.U16(entry + 2) != kShort) return 1;
    // A SHORT fills the first two bytes of the four-byte value field in either byte order; read as
    // U32, a big-endian 6 would come out as 393216.
    const unsigned value = tiff.U16(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

int64_t RoundUp(int64_t n, int64_t multiple) { return (n + multiple - 1) / multiple * multiple; }

}  // namespace

void InstallJpegErrors(JpegErrors* errors) {
  // Fills in the whole default handler, so our two replacements must come after it.
  jpeg_std_error(&errors->pub);
  errors->pub.error_exit = ErrorExit;
  errors->pub.emit_message = EmitMessage;
  errors->message[0] = '\0';
}

void UseBlockSource(j_decompress_ptr dec, BlockSource* src, FILE* file, JOCTET* buffer) {
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInputBuffer;
  src->pub.skip_input_data = SkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  // An empty buffer makes libjpeg call FillInputBuffer for its first byte, which leaves InitSource
  // nothing to do.
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
  src->file = file;
  src->buffer = buffer;
  dec->src = &src->pub;
}

void KeepMetadataMarkers(j_decompress_ptr dec) {
  jpeg_save_markers(dec, JPEG_APP0 + 1, 0xFFFF);  // EXIF
  jpeg_save_markers(dec, JPEG_APP0 + 2, 0xFFFF);  // ICC profile, possibly in several pieces
}

int OrientationOf(j_decompress_ptr dec) {
  for (jpeg_saved_marker_ptr m = dec->marker_list; m != nullptr; m = m->next) {
    if (m->marker == JPEG_APP0 + 1) {
      const int orientation = OrientationInExif(m->data, m->data_length);
      // An APP1 marker without the Exif prefix, such as XMP, also yields 1, so the search goes on.
      if (orientation != 1) return orientation;
    }
  }
  return 1;
}

void UprightPosition(int orientation, int x, int y, int w, int h, int* ux, int* uy) {
  switch (orientation) {
    case 2:
      *ux = w - 1 - x;
      *uy = y;
      return;
    case 3:
      *ux = w - 1 - x;
      *uy = h - 1 - y;
      return;
    case 4:
      *ux = x;
      *uy = h - 1 - y;
      return;
    case 5:
      *ux = y;
      *uy = x;
      return;
    // For a 4 x 3 picture, (0, 0) lands at (2, 0) and (3, 2) at (0, 3): the result is 3 wide and 4
    // high.
    case 6:
      *ux = h - 1 - y;
      *uy = x;
      return;
    case 7:
      *ux = h - 1 - y;
      *uy = w - 1 - x;
      return;
    case 8:
      *ux = y;
      *uy = w - 1 - x;
      return;
    default:
      *ux = x;
      *uy = y;
      return;
  }
}

int64_t DecodeMemoryNeeded(j_decompress_ptr dec) {
  int64_t bytes = 0;
  if (jpeg_has_multiple_scans(dec)) {
    for (int c = 0; c < dec->num_components; ++c) {
      const jpeg_component_info& comp = dec->comp_info[c];
      // libjpeg pads these arrays to whole sampling groups: 101 blocks at factor 2 count as 102.
      bytes += RoundUp(comp.width_in_blocks, comp.h_samp_factor) *
               RoundUp(comp.height_in_blocks, comp.v_samp_factor) *
               static_cast<int64_t>(sizeof(JBLOCK));
    }
  }
  // Sample rows for an MCU row of every component, with context for upsampling, at output size.
  bytes += static_cast<int64_t>(dec->output_width) * dec->num_components * dec->max_v_samp_factor *
           DCTSIZE * 4;
  return bytes;
}

}  // namespace brisken::media
