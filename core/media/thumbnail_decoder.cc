/*
 * Decodes a JPEG row by row into an upright RGB thumbnail. DecodeThumbnail opens the file and
 * hands it to Run, which fits the picture into the cell, picks a libjpeg scale and passes the rows
 * through the resampler, the optional sRGB conversion and the orientation mapping. Sizes come in
 * two forms: fit is the picture as shown, stored_width and stored_height the same picture as its
 * rows lie in the file. Errors leave Run by longjmp, so its buffers live in Work, which the caller
 * owns.
 */
#include "core/media/thumbnail_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "core/media/jpeg_decoding.h"
#include "core/media/lanczos_resampler.h"
#include "core/media/srgb_converter.h"
#include "platform/file_probe.h"

namespace brisken::media {
namespace {

// What one decode needs besides libjpeg's own structures; made before libjpeg runs, so that a jump
// out of libjpeg leaves no C++ object half-built.
struct Work {
  std::vector<JOCTET> block = std::vector<JOCTET>(kReadBlock);
  std::vector<JSAMPLE> in;   // one decoded row
  std::vector<JSAMPLE> rgb;  // that row as RGB
  std::vector<JSAMPLE> out;  // one reduced row, as stored
  std::optional<LanczosResampler> resampler;
  std::unique_ptr<SrgbConverter> to_srgb;
  JOCTET* icc = nullptr;  // the photo's ICC profile (malloc'd by libjpeg)
  unsigned int icc_size = 0;
  // Runs in DecodeThumbnail after success and failure alike; free accepts the null left when no
  // profile was read.
  ~Work() { std::free(icc); }
};

// Ends the decode the way a libjpeg error does, by jumping to Run's setjmp. It may only be called
// while Run is active and has passed that point.
[[noreturn]] void Refuse(JpegErrors* err, const char* why) {
  std::snprintf(err->message, sizeof err->message, "%s", why);
  std::longjmp(err->jump, 1);
}

// The strongest reduction libjpeg has a fast path for (1/8, 1/4, 1/2) whose output still covers
// the stored_width x stored_height the thumbnail is reduced to.
void ChooseScale(j_decompress_ptr dec, int stored_width, int stored_height) {
  dec->scale_num = 1;
  // A 4000x3000 photo stored at 200x150 takes 1/8 (500x375); stored at 600x450 it needs 1/4
  // (1000x750). A photo smaller than its target leaves the loop at full size.
  for (unsigned denom : {8u, 4u, 2u, 1u}) {
    dec->scale_denom = denom;
    jpeg_calc_output_dimensions(dec);
    if (static_cast<int>(dec->output_width) >= stored_width &&
        static_cast<int>(dec->output_height) >= stored_height) {
      return;
    }
  }
}

// CMYK as Photoshop writes it (with its Adobe marker) is stored inverted.
void CmykToRgb(const JSAMPLE* cmyk, int width, bool inverted, JSAMPLE* rgb) {
  for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    // Either form becomes 255 for no ink, so colour and black simply multiply: 200 with a k of 128
    // gives 200 * 128 / 255 = 100.
    const int k = inverted ? cmyk[3] : 255 - cmyk[3];
    for (int c = 0; c < 3; ++c) {
      const int ink = inverted ? cmyk[c] : 255 - cmyk[c];
      rgb[c] = static_cast<JSAMPLE>(ink * k / 255);
    }
  }
}

bool Run(FILE* in, int cell_width, int cell_height, Work* work, JpegErrors* err, Thumbnail* out) {
  jpeg_decompress_struct dec;
  // Zeroed so that the cleanup below also works when creating the decompressor fails:
  // jpeg_destroy_decompress skips a null memory manager.
  std::memset(&dec, 0, sizeof dec);
  InstallJpegErrors(err);
  dec.err = &err->pub;
  // The direct call returns 0 and goes on; a later jump returns here with a nonzero value.
  if (setjmp(err->jump)) {
    jpeg_destroy_decompress(&dec);
    return false;
  }
  jpeg_create_decompress(&dec);
  BlockSource source;
  UseBlockSource(&dec, &source, in, work->block.data());
  // Must precede jpeg_read_header, since libjpeg keeps only the markers it was told to save, and
  // the ICC profile is read from those later.
  KeepMetadataMarkers(&dec);
  jpeg_read_header(&dec, TRUE);

  const int orientation = OrientationOf(&dec);
  const bool swap = SwapsSides(orientation);
  const int image_width = static_cast<int>(dec.image_width);
  const int image_height = static_cast<int>(dec.image_height);
  // The fit is made for the upright picture and then turned back. A 4000x3000 photo shown on its
  // side counts as 3000x4000, fits a 200x200 cell as 150x200 and is reduced to 200x150 as stored.
  const CellFit fit = swap ? FitInCell(image_height, image_width, cell_width, cell_height)
                           : FitInCell(image_width, image_height, cell_width, cell_height);
  const int stored_width = swap ? fit.height : fit.width;
  const int stored_height = swap ? fit.width : fit.height;
  ChooseScale(&dec, stored_width, stored_height);
  const bool cmyk = dec.jpeg_color_space == JCS_CMYK || dec.jpeg_color_space == JCS_YCCK;
  // libjpeg turns YCCK into CMYK but neither into RGB, so CmykToRgb does the last step.
  dec.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  // The colour planes are reduced far more afterwards than smoother upsampling could show.
  dec.do_fancy_upsampling = FALSE;
  // Repeated after ChooseScale because the number of output components depends on the colour space
  // just set.
  jpeg_calc_output_dimensions(&dec);
  const int64_t picture_bytes = int64_t{fit.width} * fit.height * 3;
  // Checked before jpeg_start_decompress, which allocates the large working buffers.
  if (DecodeMemoryNeeded(&dec) + picture_bytes > kDecodeMemoryLimit) {
    Refuse(err, "the picture is too large to decode");
  }
  dec.mem->max_memory_to_use = static_cast<long>(kDecodeMemoryLimit);
  // Shown in sRGB as the attached copy will be, so that a wide-gamut photo does not look faded.
  if (!cmyk && jpeg_read_icc_profile(&dec, &work->icc, &work->icc_size)) {
    // An unusable profile leaves to_srgb null, and the colours then pass unconverted.
    work->to_srgb = SrgbConverter::FromRgbProfile(work->icc, work->icc_size);
  }

  jpeg_start_decompress(&dec);
  const int source_width = static_cast<int>(dec.output_width);
  work->in.resize(static_cast<size_t>(source_width) * dec.output_components);
  work->rgb.resize(static_cast<size_t>(source_width) * 3);
  work->out.resize(static_cast<size_t>(stored_width) * 3);
  work->resampler.emplace(source_width, static_cast<int>(dec.output_height), stored_width,
                          stored_height, 3);
  out->width = fit.width;
  out->height = fit.height;
  out->rgb.assign(static_cast<size_t>(picture_bytes), 0);

  LanczosResampler& resampler = *work->resampler;
  JSAMPROW in_row = work->in.data();
  const bool inverted = dec.saw_Adobe_marker;
  while (dec.output_scanline < dec.output_height) {
    jpeg_read_scanlines(&dec, &in_row, 1);
    if (cmyk) {
      CmykToRgb(in_row, source_width, inverted, work->rgb.data());
      resampler.AddRow(work->rgb.data());
    } else {
      resampler.AddRow(in_row);
    }
    while (resampler.RowReady()) {
      // Read before TakeRow, so that y is the index of the row about to be taken.
      const int y = resampler.rows_taken();
      resampler.TakeRow(work->out.data());
      // Converting after the reduction handles stored_width pixels per row instead of the wider
      // source row.
      if (work->to_srgb) work->to_srgb->ConvertRow(work->out.data(), stored_width);
      for (int x = 0; x < stored_width; ++x) {
        int ux, uy;
        UprightPosition(orientation, x, y, stored_width, stored_height, &ux, &uy);
        // The target's rows are fit.width long, which differs from stored_width when the sides are
        // swapped.
        std::memcpy(&out->rgb[(static_cast<size_t>(uy) * fit.width + ux) * 3],
                    &work->out[static_cast<size_t>(x) * 3], 3);
      }
    }
  }
  jpeg_finish_decompress(&dec);
  jpeg_destroy_decompress(&dec);
  return true;
}

}  // namespace

// For a 200x200 cell, 4000x3000 has ratio 0.75 and gives 200x150. A very flat 10000x10 would round
// to height 0 and is held at 1. An empty picture gives 0x0.
CellFit FitInCell(int width, int height, int cell_width, int cell_height) {
  if (width <= 0 || height <= 0) return {};
  const double ratio = static_cast<double>(height) / width;
  const double cell_ratio = static_cast<double>(cell_height) / cell_width;
  if (ratio > cell_ratio) {
    return {std::max(1, static_cast<int>(std::lround(cell_height / ratio))), cell_height};
  }
  return {cell_width, std::max(1, static_cast<int>(std::lround(cell_width * ratio)))};
}

bool DecodeThumbnail(const std::string& path, int cell_width, int cell_height, Thumbnail* thumbnail,
                     std::string* error) {
  std::string reason;
  FILE* in = platform::OpenRegularStream(path, &reason);
  if (in == nullptr) {
    *error = "Cannot open photo " + path + ": " + reason;
    return false;
  }
  Work work;
  JpegErrors err;
  const bool ok = Run(in, cell_width, cell_height, &work, &err, thumbnail);
  std::fclose(in);
  // Run may fail after it has sized and partly filled the thumbnail, so a failure empties it
  // again.
  if (!ok) {
    *thumbnail = Thumbnail{};
    *error = "Cannot read photo " + path + ": " + err.message;
  }
  return ok;
}

}  // namespace brisken::media
