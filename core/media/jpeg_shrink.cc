#include "core/media/jpeg_shrink.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "platform/fs.h"

// jpeglib.h needs FILE and size_t declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace brisken::media {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: we jump back to the
// function that started the work. Only C objects live between that point and libjpeg.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, manager->message);
  std::longjmp(manager->jump, 1);
}

// A file cut short decodes as grey rows with only a warning; we refuse it instead of sending a
// half-grey photo. Other warnings (stray bytes between markers, common in camera files) are kept
// quiet.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  if (cinfo->err->msg_code == JWRN_JPEG_EOF) ErrorExit(cinfo);
  cinfo->err->num_warnings++;
}

// Reads the file in large blocks: with whole MCUs in the buffer the Huffman decoder stays on its
// fast path, and memory stays one block whatever the file size.
constexpr size_t kReadBlock = 256 * 1024;

struct BlockSource {
  jpeg_source_mgr pub;
  FILE* file;
  JOCTET* buffer;
};

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<BlockSource*>(cinfo->src);
  size_t n = std::fread(src->buffer, 1, kReadBlock, src->file);
  if (n == 0) {
    // Like the standard source: a fake end marker, and the decoder warns of the cut-off file.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<BlockSource*>(cinfo->src);
  while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
    count -= static_cast<long>(src->pub.bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void UseBlockSource(j_decompress_ptr cinfo, BlockSource* src, FILE* file, JOCTET* buffer) {
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInputBuffer;
  src->pub.skip_input_data = SkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
  src->file = file;
  src->buffer = buffer;
  cinfo->src = &src->pub;
}

void InstallErrorManager(ErrorManager* manager) {
  jpeg_std_error(&manager->pub);
  manager->pub.error_exit = ErrorExit;
  manager->pub.emit_message = EmitMessage;
  manager->message[0] = '\0';
}

// Scratch rows for one reduction, sized before libjpeg runs so that a jump out of it leaves no
// C++ object half-built.
struct Rows {
  std::vector<JOCTET> block = std::vector<JOCTET>(kReadBlock);
  std::vector<JSAMPLE> in;
  std::vector<float> sum;      // weighted sum of the source rows of the output row being built
  std::vector<float> reduced;  // that sum averaged across to the target width
  std::vector<JSAMPLE> out;
  std::vector<int> first;      // per output column: first source column
  std::vector<int> count;      // ... number of source columns
  std::vector<float> weights;  // ... their weights, flattened, summing to 1 per column
};

void PrepareColumns(int source_width, int target_width, Rows* rows) {
  const double step = static_cast<double>(source_width) / target_width;
  rows->first.resize(target_width);
  rows->count.resize(target_width);
  rows->weights.clear();
  for (int i = 0; i < target_width; ++i) {
    const double lo = i * step;
    const double hi = std::min<double>(source_width, (i + 1) * step);
    const int x0 = static_cast<int>(lo);
    const int x1 = std::min(source_width, static_cast<int>(std::ceil(hi)));
    rows->first[i] = x0;
    rows->count[i] = std::max(1, x1 - x0);
    for (int x = x0; x < x0 + rows->count[i]; ++x) {
      double w = std::min<double>(hi, x + 1) - std::max<double>(lo, x);
      rows->weights.push_back(static_cast<float>(std::max(0.0, w) / step));
    }
  }
}

// sum[k] += w * in[k]: the hot loop of the vertical pass, written so that it vectorises.
void Accumulate(const JSAMPLE* __restrict in, size_t n, float w, float* __restrict sum) {
  for (size_t k = 0; k < n; ++k) sum[k] += w * static_cast<float>(in[k]);
}

template <int kComponents>
void ReduceRowOf(const float* in, int target_width, const Rows& rows, float* out) {
  const float* w = rows.weights.data();
  for (int i = 0; i < target_width; ++i) {
    const float* px = in + static_cast<size_t>(rows.first[i]) * kComponents;
    float v[kComponents] = {};
    for (int k = 0; k < rows.count[i]; ++k, px += kComponents) {
      for (int c = 0; c < kComponents; ++c) v[c] += w[k] * px[c];
    }
    for (int c = 0; c < kComponents; ++c) out[i * kComponents + c] = v[c];
    w += rows.count[i];
  }
}

void ReduceRow(const float* in, int components, int target_width, const Rows& rows, float* out) {
  switch (components) {
    case 1:
      return ReduceRowOf<1>(in, target_width, rows, out);
    case 3:
      return ReduceRowOf<3>(in, target_width, rows, out);
    default:
      return ReduceRowOf<4>(in, target_width, rows, out);
  }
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

enum class Outcome { kFailed, kFitsAlready, kReduced };

// Decodes in (at 1/8 scale when the picture only needs checking) and, when it is wider than
// max_width, writes the reduced picture to out. *size gets the natural size.
Outcome Run(FILE* in, FILE* out, int max_width, Rows* rows, ErrorManager* err, JpegSize* size) {
  jpeg_decompress_struct dec;
  jpeg_compress_struct enc;
  std::memset(&dec, 0, sizeof dec);
  std::memset(&enc, 0, sizeof enc);
  InstallErrorManager(err);
  dec.err = &err->pub;
  enc.err = &err->pub;
  if (setjmp(err->jump)) {
    jpeg_destroy_compress(&enc);
    jpeg_destroy_decompress(&dec);
    return Outcome::kFailed;
  }
  jpeg_create_decompress(&dec);
  BlockSource source;
  UseBlockSource(&dec, &source, in, rows->block.data());
  jpeg_read_header(&dec, TRUE);
  size->width = static_cast<int>(dec.image_width);
  size->height = static_cast<int>(dec.image_height);
  dec.out_color_space = OutputSpace(dec.jpeg_color_space);

  const bool fits = size->width <= max_width;
  dec.scale_num = 1;
  dec.scale_denom = 8;
  if (!fits) {
    // The strongest power-of-two DCT reduction (these have fast paths) that keeps the picture at
    // least max_width wide.
    for (unsigned denom : {8u, 4u, 2u, 1u}) {
      dec.scale_denom = denom;
      jpeg_calc_output_dimensions(&dec);
      if (static_cast<int>(dec.output_width) >= max_width) break;
    }
  }
  // The picture is averaged down afterwards, which hides what smoother upsampling of the colour
  // planes would add.
  dec.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&dec);
  const int components = dec.output_components;
  const int source_width = static_cast<int>(dec.output_width);
  const int source_height = static_cast<int>(dec.output_height);
  rows->in.resize(static_cast<size_t>(source_width) * components);
  JSAMPROW in_row = rows->in.data();

  if (fits) {
    while (dec.output_scanline < dec.output_height) jpeg_read_scanlines(&dec, &in_row, 1);
    jpeg_finish_decompress(&dec);
    jpeg_destroy_decompress(&dec);
    return Outcome::kFitsAlready;
  }

  const int target_width = max_width;
  const int target_height = ReducedHeight(size->width, size->height, max_width);
  PrepareColumns(source_width, target_width, rows);
  rows->reduced.assign(static_cast<size_t>(target_width) * components, 0.0f);
  rows->sum.assign(rows->in.size(), 0.0f);
  rows->out.assign(rows->reduced.size(), 0);
  JSAMPROW out_row = rows->out.data();

  jpeg_create_compress(&enc);
  jpeg_stdio_dest(&enc, out);
  enc.image_width = static_cast<JDIMENSION>(target_width);
  enc.image_height = static_cast<JDIMENSION>(target_height);
  enc.input_components = components;
  enc.in_color_space = dec.out_color_space;
  jpeg_set_defaults(&enc);
  jpeg_start_compress(&enc, TRUE);

  // Each output row averages the source rows (and parts of rows) it covers: down first, summing
  // whole source rows, then across once per output row.
  const double step = static_cast<double>(source_height) / target_height;
  int row = 0;
  double weight = 0;
  auto emit = [&]() {
    if (weight <= 0) {  // rounding left a last row without source: repeat the last one
      Accumulate(in_row, rows->in.size(), 1.0f, rows->sum.data());
      weight = 1;
    }
    ReduceRow(rows->sum.data(), components, target_width, *rows, rows->reduced.data());
    const float scale = static_cast<float>(1.0 / weight);
    for (size_t k = 0; k < rows->out.size(); ++k) {
      const float v = rows->reduced[k] * scale + 0.5f;
      rows->out[k] = static_cast<JSAMPLE>(std::clamp(v, 0.0f, 255.0f));
    }
    jpeg_write_scanlines(&enc, &out_row, 1);
    std::fill(rows->sum.begin(), rows->sum.end(), 0.0f);
    weight = 0;
    ++row;
  };
  for (int y = 0; y < source_height; ++y) {
    jpeg_read_scanlines(&dec, &in_row, 1);
    while (row < target_height) {
      const double lo = std::max<double>(y, row * step);
      const double hi = std::min<double>(y + 1, (row + 1) * step);
      if (hi > lo) {
        Accumulate(in_row, rows->in.size(), static_cast<float>(hi - lo), rows->sum.data());
        weight += hi - lo;
      }
      if ((row + 1) * step > y + 1 + 1e-9) break;
      emit();
    }
  }
  while (row < target_height) emit();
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

// A photo comes from a folder someone else fills: never wait on a FIFO or device named like one.
FILE* OpenPhoto(const std::string& path) {
  const int fd = platform::OpenRegularFile(path);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) ::close(fd);
  return file;
}

}  // namespace

int ReducedHeight(int w, int h, int max_width) {
  const double ratio = static_cast<double>(max_width) / w;
  // nearbyint follows the current rounding mode, which is to nearest with halves to even.
  const double height = std::nearbyint(h * ratio);
  return std::max(1, static_cast<int>(height));
}

bool ReadJpegSize(const std::string& path, JpegSize* size, std::string* error) {
  FILE* in = OpenPhoto(path);
  if (in == nullptr) {
    *error = SystemError("Cannot open photo", path);
    return false;
  }
  ErrorManager err;
  jpeg_decompress_struct dec;
  std::memset(&dec, 0, sizeof dec);
  InstallErrorManager(&err);
  dec.err = &err.pub;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&dec);
    std::fclose(in);
    *error = "Cannot read photo " + path + ": " + err.message;
    return false;
  }
  jpeg_create_decompress(&dec);
  jpeg_stdio_src(&dec, in);
  jpeg_read_header(&dec, TRUE);
  size->width = static_cast<int>(dec.image_width);
  size->height = static_cast<int>(dec.image_height);
  jpeg_destroy_decompress(&dec);
  std::fclose(in);
  return true;
}

bool ShrinkJpeg(const std::string& src, int max_width, const std::string& dst, std::string* error) {
  if (max_width < 1) {
    *error = "Cannot reduce photo " + src + ": the width limit must be at least 1";
    return false;
  }
  FILE* in = OpenPhoto(src);
  if (in == nullptr) {
    *error = SystemError("Cannot open photo", src);
    return false;
  }
  const std::string part = dst + ".part";
  FILE* out = std::fopen(part.c_str(), "wb");
  if (out == nullptr) {
    *error = SystemError("Cannot create", part);
    std::fclose(in);
    return false;
  }

  Rows rows;
  ErrorManager err;
  JpegSize size;
  Outcome outcome = Run(in, out, max_width, &rows, &err, &size);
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
  if (ok && std::rename(part.c_str(), dst.c_str()) != 0) {
    *error = SystemError("Cannot replace", dst);
    ok = false;
  }
  if (!ok) std::remove(part.c_str());
  return ok;
}

}  // namespace brisken::media
