/*
 * Computes the filter weights for both directions once, then turns incoming rows into target rows.
 * AddRow stores source bytes in a ring, RowReady compares the rows added with the last one the
 * next target row needs, and TakeRow filters down, then across, and rounds. The ring holds only as
 * many rows as the widest vertical filter spans, so a ready row must be taken before another is
 * added, or its sources may be overwritten.
 */
#include "core/media/lanczos_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace brisken::media {
namespace {

constexpr double kLobes = 3.0;
constexpr double kPi = 3.14159265358979323846;

// The limit at zero is 1; computing it directly would divide 0 by 0.
double Sinc(double x) { return x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x); }
double Lanczos(double x) { return std::abs(x) < kLobes ? Sinc(x) * Sinc(x / kLobes) : 0.0; }

// With the sample count fixed at compile time, the inner loops have a constant length the compiler
// can unroll.
template <int kComponents>
void FilterRow(const float* row, int target_width, const int* first, const int* count,
               const int* offset, const float* weights, float* out) {
  for (int i = 0; i < target_width; ++i) {
    const float* px = row + static_cast<size_t>(first[i]) * kComponents;
    const float* w = weights + offset[i];
    float v[kComponents] = {};
    for (int k = 0; k < count[i]; ++k, px += kComponents) {
      for (int c = 0; c < kComponents; ++c) v[c] += w[k] * px[c];
    }
    for (int c = 0; c < kComponents; ++c) out[i * kComponents + c] = v[c];
  }
}

}  // namespace

LanczosResampler::Taps LanczosResampler::MakeTaps(int source_size, int target_size) {
  Taps taps;
  // Source pixels per target pixel: 4000 to 1000 gives scale 4, support 12 and about 24 taps. When
  // enlarging, stretch stays 1 and the support is 3 source pixels.
  const double scale = static_cast<double>(source_size) / target_size;
  // Reducing, the filter widens with the step so that every source pixel counts.
  const double stretch = std::max(1.0, scale);
  const double support = kLobes * stretch;
  for (int i = 0; i < target_size; ++i) {
    // Pixel centres lie at half positions. At scale 4, target 10 is centred on 42 and draws on
    // source 30 to 53; target 0 is centred on 2 and is cut to 0 to 13.
    const double centre = (i + 0.5) * scale;
    const int lo = std::max(0, static_cast<int>(std::floor(centre - support)));
    const int hi = std::min(source_size, static_cast<int>(std::ceil(centre + support)));
    const size_t start = taps.weights.size();
    double sum = 0;
    for (int j = lo; j < hi; ++j) {
      const double w = Lanczos((j + 0.5 - centre) / stretch);
      taps.weights.push_back(static_cast<float>(w));
      sum += w;
    }
    // Near the edges the taps that fall outside are left out and the rest carry their weight.
    for (size_t k = start; k < taps.weights.size(); ++k) {
      // Dividing by the sum keeps a flat area at its own brightness, at the edges too.
      taps.weights[k] = static_cast<float>(taps.weights[k] / sum);
    }
    taps.first.push_back(lo);
    taps.count.push_back(hi - lo);
    taps.offset.push_back(static_cast<int>(start));
    // For the vertical taps this becomes the ring size.
    taps.max_count = std::max(taps.max_count, hi - lo);
  }
  return taps;
}

LanczosResampler::LanczosResampler(int source_width, int source_height, int target_width,
                                   int target_height, int components)
    : source_width_(source_width),
      target_width_(target_width),
      target_height_(target_height),
      components_(components),
      across_(MakeTaps(source_width, target_width)),
      down_(MakeTaps(source_height, target_height)),
      ring_rows_(down_.max_count) {
  // Sized here and not in the initialiser list, because ring_rows_ is declared after ring_ and so
  // is set later.
  ring_.resize(static_cast<size_t>(ring_rows_) * source_width_ * components_);
  down_sum_.resize(static_cast<size_t>(source_width_) * components_);
  across_sum_.resize(static_cast<size_t>(target_width_) * components_);
}

void LanczosResampler::FilterAcross(const float* row, float* out) const {
  const auto& t = across_;
  switch (components_) {
    case 1:
      return FilterRow<1>(row, target_width_, t.first.data(), t.count.data(), t.offset.data(),
                          t.weights.data(), out);
    case 3:
      return FilterRow<3>(row, target_width_, t.first.data(), t.count.data(), t.offset.data(),
                          t.weights.data(), out);
    // Any count other than 1 or 3 is filtered as four samples, so components must be 1, 3 or 4.
    default:
      return FilterRow<4>(row, target_width_, t.first.data(), t.count.data(), t.offset.data(),
                          t.weights.data(), out);
  }
}

void LanczosResampler::AddRow(const uint8_t* row) {
  const size_t width = static_cast<size_t>(source_width_) * components_;
  // In a ring of 24, row 24 replaces row 0; TakeRow finds rows by the same modulo.
  std::copy(row, row + width,
            ring_.begin() + static_cast<ptrdiff_t>((added_ % ring_rows_) * width));
  ++added_;
}

bool LanczosResampler::RowReady() const {
  // The first test also guards the lookups, since taken_ is past the end of the taps once every
  // row is taken.
  return taken_ < target_height_ && added_ >= down_.first[taken_] + down_.count[taken_];
}

void LanczosResampler::TakeRow(uint8_t* out) {
  const size_t width = static_cast<size_t>(source_width_) * components_;
  const float* w = down_.weights.data() + down_.offset[taken_];
  float* __restrict sum = down_sum_.data();
  std::fill(down_sum_.begin(), down_sum_.end(), 0.0f);
  for (int k = 0; k < down_.count[taken_]; ++k) {
    const uint8_t* __restrict in =
        ring_.data() + static_cast<size_t>((down_.first[taken_] + k) % ring_rows_) * width;
    const float wk = w[k];
    for (size_t x = 0; x < width; ++x) sum[x] += wk * static_cast<float>(in[x]);
  }
  // The sums stay in float between the two passes, so rounding happens once, at the end.
  FilterAcross(down_sum_.data(), across_sum_.data());
  for (size_t x = 0; x < across_sum_.size(); ++x) {
    // Adding 0.5 before the cast rounds to nearest: 99.6 becomes 100. The clamp is needed because
    // negative filter lobes can push sums below 0 or above 255 beside sharp edges.
    out[x] = static_cast<uint8_t>(std::clamp(across_sum_[x] + 0.5f, 0.0f, 255.0f));
  }
  ++taken_;
}

}  // namespace brisken::media
