#include "core/media/jpeg_shrink.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "core/media/jpeg_decoding.h"
#include "core/media/lanczos_resampler.h"
#include "core/media/srgb_converter.h"
#include "platform/file_probe.h"
#include "platform/files.h"

namespace brisken::media {
namespace {

// Everything one reduction needs besides libjpeg's own structures. It is made before libjpeg runs,
// so that a jump out of libjpeg leaves no C++ object half-built.
struct Work {
  std::vector<JOCTET> block = std::vector<JOCTET>(kReadBlock);
  std::vector<JSAMPLE> in;       // one decoded row
  std::vector<JSAMPLE> out;      // one reduced row, as stored
  std::vector<JSAMPLE> upright;  // the whole reduced picture, when it must be turned
  std::optional<LanczosResampler> resampler;
  std::unique_ptr<SrgbConverter> to_srgb;
  JOCTET* icc = nullptr;  // the source's ICC profile (malloc'd by libjpeg)
  unsigned int icc_size = 0;
  ~Work() { std::free(icc); }
};

[[noreturn]] void Refuse(JpegErrors* err, const std::string& why) {
  std::snprintf(err->message, sizeof err->message, "%s", why.c_str());
  std::longjmp(err->jump, 1);
}

J_COLOR_SPACE OutputSpace(J_COLOR_SPACE stored) {
  switch (stored) {
    case JCS_GRAYSCALE:
      return JCS_GRAYSCALE;
    case JCS_CMYK:
    case JCS_YCCK:
      return JCS_CMYK;
    default:
      return JCS_RGB;
  }
}

// The strongest DCT reduction (1/8, 1/4, 1/2: these have fast paths) that still leaves at least
// twice the target in both directions, so that the resampling filter has real detail to work on.
void ChooseScale(j_decompress_ptr dec, int target_width, int target_height) {
  dec->scale_num = 1;
  for (unsigned denom : {8u, 4u, 2u, 1u}) {
    dec->scale_denom = denom;
    jpeg_calc_output_dimensions(dec);
    if (static_cast<int>(dec->output_width) >= 2 * target_width &&
        static_cast<int>(dec->output_height) >= 2 * target_height) {
      return;
    }
  }
}

void CheckMemory(j_decompress_ptr dec, int64_t extra, JpegErrors* err) {
  const int64_t needed = DecodeMemoryNeeded(dec) + extra;
  if (needed > kDecodeMemoryLimit) {
    Refuse(err, "the picture claims " + std::to_string(dec->image_width) + " x " +
                    std::to_string(dec->image_height) + " pixels and would need " +
                    std::to_string(needed >> 20) + " MiB to decode (at most " +
                    std::to_string(kDecodeMemoryLimit >> 20) + " MiB)");
  }
  dec->mem->max_memory_to_use = static_cast<long>(kDecodeMemoryLimit);
}

enum class Outcome { kFailed, kFitsAlready, kReduced };

// Decodes in (at 1/8 scale when the picture only needs checking) and, when it is shown wider than
// max_width, writes the reduced, upright picture to out. *size gets the natural size.
Outcome Run(FILE* in, FILE* out, int max_width, Work* work, JpegErrors* err, JpegSize* size) {
  jpeg_decompress_struct dec;
  jpeg_compress_struct enc;
  std::memset(&dec, 0, sizeof dec);
  std::memset(&enc, 0, sizeof enc);
  InstallJpegErrors(err);
  dec.err = &err->pub;
  enc.err = &err->pub;
  if (setjmp(err->jump)) {
    jpeg_destroy_compress(&enc);
    jpeg_destroy_decompress(&dec);
    return Outcome::kFailed;
  }
  jpeg_create_decompress(&dec);
  BlockSource source;
  UseBlockSource(&dec, &source, in, work->block.data());
  KeepMetadataMarkers(&dec);
  jpeg_read_header(&dec, TRUE);
  size->width = static_cast<int>(dec.image_width);
  size->height = static_cast<int>(dec.image_height);
  size->orientation = OrientationOf(&dec);
  dec.out_color_space = OutputSpace(dec.jpeg_color_space);
  const JpegSize shown = size->Upright();

  if (shown.width <= max_width) {
    // Only checked: every scan is decoded, at the smallest size.
    dec.scale_num = 1;
    dec.scale_denom = 8;
    jpeg_calc_output_dimensions(&dec);
    CheckMemory(&dec, 0, err);
    jpeg_start_decompress(&dec);
    work->in.resize(static_cast<size_t>(dec.output_width) * dec.output_components);
    JSAMPROW row = work->in.data();
    while (dec.output_scanline < dec.output_height) jpeg_read_scanlines(&dec, &row, 1);
    jpeg_finish_decompress(&dec);
    jpeg_destroy_decompress(&dec);
    return Outcome::kFitsAlready;
  }

  const int orientation = size->orientation;
  const int target_height = ReducedHeight(shown.width, shown.height, max_width);
  // The reduced picture as stored, before it is turned upright.
  const int stored_width = SwapsSides(orientation) ? target_height : max_width;
  const int stored_height = SwapsSides(orientation) ? max_width : target_height;
  ChooseScale(&dec, stored_width, stored_height);
  const int components = dec.out_color_components;
  const int64_t upright_bytes =
      orientation == 1 ? 0 : int64_t{stored_width} * stored_height * components;
  CheckMemory(&dec, upright_bytes + int64_t{dec.output_width} * components, err);

  if (jpeg_read_icc_profile(&dec, &work->icc, &work->icc_size) && components == 3) {
    work->to_srgb = SrgbConverter::FromRgbProfile(work->icc, work->icc_size);
  }
  // The colour planes are reduced by at least half again afterwards, which hides what smoother
  // upsampling would add; brightness is not upsampled at all.
  dec.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&dec);
  const int source_width = static_cast<int>(dec.output_width);
  const int source_height = static_cast<int>(dec.output_height);
  work->in.resize(static_cast<size_t>(source_width) * components);
  work->out.resize(static_cast<size_t>(stored_width) * components);
  work->upright.resize(static_cast<size_t>(upright_bytes));
  work->resampler.emplace(source_width, source_height, stored_width, stored_height, components);
  JSAMPROW in_row = work->in.data();
  JSAMPROW out_row = work->out.data();

  jpeg_create_compress(&enc);
  jpeg_stdio_dest(&enc, out);
  enc.image_width = static_cast<JDIMENSION>(max_width);
  enc.image_height = static_cast<JDIMENSION>(target_height);
  enc.input_components = components;
  enc.in_color_space = dec.out_color_space;
  jpeg_set_defaults(&enc);
  jpeg_start_compress(&enc, TRUE);
  // Converted to sRGB the profile has done its work; a profile we cannot convert with travels
  // along, so that viewers that know it still show the right colours.
  if (work->icc != nullptr && !work->to_srgb) {
    jpeg_write_icc_profile(&enc, work->icc, work->icc_size);
  }

  LanczosResampler& resampler = *work->resampler;
  auto emit_ready_rows = [&] {
    while (resampler.RowReady()) {
      const int y = resampler.rows_taken();
      resampler.TakeRow(out_row);
      if (work->to_srgb) work->to_srgb->ConvertRow(out_row, stored_width);
      if (orientation == 1) {
        jpeg_write_scanlines(&enc, &out_row, 1);
        continue;
      }
      for (int x = 0; x < stored_width; ++x) {
        int ux, uy;
        UprightPosition(orientation, x, y, stored_width, stored_height, &ux, &uy);
        std::memcpy(&work->upright[(static_cast<size_t>(uy) * max_width + ux) * components],
                    &out_row[static_cast<size_t>(x) * components], components);
      }
    }
  };
  while (dec.output_scanline < dec.output_height) {
    jpeg_read_scanlines(&dec, &in_row, 1);
    resampler.AddRow(in_row);
    emit_ready_rows();
  }
  for (int y = 0; orientation != 1 && y < target_height; ++y) {
    JSAMPROW row = &work->upright[static_cast<size_t>(y) * max_width * components];
    jpeg_write_scanlines(&enc, &row, 1);
  }
  jpeg_finish_compress(&enc);
  jpeg_finish_decompress(&dec);
  jpeg_destroy_compress(&enc);
  jpeg_destroy_decompress(&dec);
  return Outcome::kReduced;
}

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool CopyStream(FILE* in, FILE* out) {
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    if (std::fwrite(buffer, 1, n, out) != n) return false;
  }
  return !std::ferror(in);
}

}  // namespace

int ReducedHeight(int w, int h, int max_width) {
  const double ratio = static_cast<double>(max_width) / w;
  // nearbyint follows the current rounding mode, which is to nearest with halves to even.
  const double height = std::nearbyint(h * ratio);
  return std::max(1, static_cast<int>(height));
}

bool ReadJpegSize(const std::string& path, JpegSize* size, std::string* error) {
  std::string reason;
  FILE* in = platform::OpenRegularStream(path, &reason);
  if (in == nullptr) {
    *error = "Cannot open photo " + path + ": " + reason;
    return false;
  }
  JpegErrors err;
  jpeg_decompress_struct dec;
  std::memset(&dec, 0, sizeof dec);
  InstallJpegErrors(&err);
  dec.err = &err.pub;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&dec);
    std::fclose(in);
    *error = "Cannot read photo " + path + ": " + err.message;
    return false;
  }
  jpeg_create_decompress(&dec);
  jpeg_stdio_src(&dec, in);
  KeepMetadataMarkers(&dec);
  jpeg_read_header(&dec, TRUE);
  size->width = static_cast<int>(dec.image_width);
  size->height = static_cast<int>(dec.image_height);
  size->orientation = OrientationOf(&dec);
  jpeg_destroy_decompress(&dec);
  std::fclose(in);
  return true;
}

bool ShrinkJpeg(const std::string& src, int max_width, const std::string& dst, std::string* error) {
  if (max_width < 1) {
    *error = "Cannot reduce photo " + src + ": the width limit must be at least 1";
    return false;
  }
  std::string reason;
  FILE* in = platform::OpenRegularStream(src, &reason);
  if (in == nullptr) {
    *error = "Cannot open photo " + src + ": " + reason;
    return false;
  }
  const std::string part = dst + ".part";
  FILE* out = std::fopen(part.c_str(), "wb");
  if (out == nullptr) {
    *error = SystemError("Cannot create", part);
    std::fclose(in);
    return false;
  }

  Work work;
  JpegErrors err;
  JpegSize size;
  Outcome outcome = Run(in, out, max_width, &work, &err, &size);
  bool ok = outcome != Outcome::kFailed;
  if (!ok) *error = "Cannot read photo " + src + ": " + err.message;
  if (ok && outcome == Outcome::kFitsAlready) {
    // Already narrow enough: the file itself goes, metadata and all.
    std::rewind(in);
    if (!CopyStream(in, out)) {
      *error = SystemError("Cannot copy photo", src);
      ok = false;
    }
  }
  std::fclose(in);
  if (std::fflush(out) != 0 || std::ferror(out)) {
    if (ok) *error = SystemError("Cannot write", part);
    ok = false;
  }
  if (std::fclose(out) != 0 && ok) {
    *error = SystemError("Cannot write", part);
    ok = false;
  }
  // Over an earlier destination: std::rename refuses to on Windows.
  std::string rename_error;
  if (ok && !platform::RenameReplacing(part, dst, &rename_error)) {
    *error = "Cannot replace " + dst + ": " + rename_error;
    ok = false;
  }
  if (!ok) std::remove(part.c_str());
  return ok;
}

}  // namespace brisken::media
