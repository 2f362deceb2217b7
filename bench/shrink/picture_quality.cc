/*
 * Scores a reduced JPEG against a reduction of its source made here. LoadLuma turns each file into
 * a plane of brightness values, LanczosReference brings the source plane to the output's size by
 * running Resample across and then down, and Ssim compares the two planes through local means
 * taken by Blur. Planes are stored row by row, so sample (x, y) sits at y * width + x.
 */
#include "bench/shrink/picture_quality.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <turbojpeg.h>

namespace bench {
namespace {

constexpr double kPi = 3.14159265358979323846;

double Lanczos3(double x) {
  x = std::abs(x);
  // The formula below is 0/0 at the centre, where its limit is 1.
  if (x < 1e-12) return 1.0;
  if (x >= 3.0) return 0.0;
  return 3.0 * std::sin(kPi * x) * std::sin(kPi * x / 3.0) / (kPi * kPi * x * x);
}

// Resamples one direction: n_in samples spaced `stride` apart, to n_out.
std::vector<double> Resample(const std::vector<double>& in, int lines, int n_in, int n_out,
                             bool across) {
  // From 4000 samples to 640, scale is 6.25 and the kernel reaches 18.75 source samples to each
  // side, so detail too fine for the output is averaged out. When enlarging, stretch stays at 1.
  const double scale = static_cast<double>(n_in) / n_out;
  const double stretch = std::max(1.0, scale);
  std::vector<double> out(static_cast<size_t>(lines) * n_out);
  for (int o = 0; o < n_out; ++o) {
    const double centre = (o + 0.5) * scale;
    const int lo = std::max(0, static_cast<int>(std::floor(centre - 3 * stretch)));
    const int hi = std::min(n_in, static_cast<int>(std::ceil(centre + 3 * stretch)));
    std::vector<double> w;
    double sum = 0;
    for (int i = lo; i < hi; ++i) {
      w.push_back(Lanczos3((i + 0.5 - centre) / stretch));
      sum += w.back();
    }
    for (int line = 0; line < lines; ++line) {
      double v = 0;
      for (int i = lo; i < hi; ++i) {
        // Across, a line is a row and i steps along it; otherwise a line is a column and lines is
        // also the row width.
        const size_t at =
            across ? static_cast<size_t>(line) * n_in + i : static_cast<size_t>(i) * lines + line;
        v += w[i - lo] * in[at];
      }
      const size_t to =
          across ? static_cast<size_t>(line) * n_out + o : static_cast<size_t>(o) * lines + line;
      // Dividing by the sum makes the weights add up to 1, so flat areas keep their value even
      // where an edge cuts the window short.
      out[to] = v / sum;
    }
  }
  return out;
}

// Separable Gaussian blur, 11 taps, sigma 1.5, edges clamped.
std::vector<double> Blur(const std::vector<double>& in, int w, int h) {
  double k[11], sum = 0;
  for (int i = 0; i < 11; ++i) sum += k[i] = std::exp(-((i - 5) * (i - 5)) / (2 * 1.5 * 1.5));
  for (double& v : k) v /= sum;
  std::vector<double> tmp(in.size()), out(in.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double v = 0;
      for (int i = 0; i < 11; ++i)
        v += k[i] * in[static_cast<size_t>(y) * w + std::clamp(x + i - 5, 0, w - 1)];
      tmp[static_cast<size_t>(y) * w + x] = v;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double v = 0;
      for (int i = 0; i < 11; ++i)
        v += k[i] * tmp[static_cast<size_t>(std::clamp(y + i - 5, 0, h - 1)) * w + x];
      out[static_cast<size_t>(y) * w + x] = v;
    }
  return out;
}

}  // namespace

bool LoadLuma(const std::string& path, Picture* picture) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  std::vector<unsigned char> file;
  unsigned char block[1 << 16];
  for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;)
    file.insert(file.end(), block, block + n);
  std::fclose(in);
  tjhandle dec = tjInitDecompress();
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  // The header gives the size of the pixel buffer, so it is read first; if that fails, the decode
  // is skipped.
  bool ok = tjDecompressHeader3(dec, file.data(), file.size(), &w, &h, &subsamp, &colorspace) == 0;
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  ok = ok && tjDecompress2(dec, file.data(), file.size(), rgb.data(), w, 0, h, TJPF_RGB,
                           TJFLAG_ACCURATEDCT) == 0;
  tjDestroy(dec);
  if (!ok) return false;
  // Filled only after a successful decode, so a failure leaves the caller's picture as it was.
  picture->width = w;
  picture->height = h;
  picture->luma.resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < picture->luma.size(); ++i) {
    picture->luma[i] = 0.299 * rgb[3 * i] + 0.587 * rgb[3 * i + 1] + 0.114 * rgb[3 * i + 2];
  }
  return true;
}

Picture LanczosReference(const Picture& source, int width, int height) {
  // For 4000 x 3000 to 640 x 480, the plane between the passes is 640 x 3000.
  std::vector<double> across = Resample(source.luma, source.height, source.width, width, true);
  Picture out;
  out.width = width;
  out.height = height;
  out.luma = Resample(across, width, source.height, height, false);
  return out;
}

double Ssim(const Picture& a, const Picture& b) {
  const int w = a.width, h = a.height;
  const size_t n = a.luma.size();
  std::vector<double> aa(n), bb(n), ab(n);
  for (size_t i = 0; i < n; ++i) {
    aa[i] = a.luma[i] * a.luma[i];
    bb[i] = b.luma[i] * b.luma[i];
    ab[i] = a.luma[i] * b.luma[i];
  }
  const auto ma = Blur(a.luma, w, h), mb = Blur(b.luma, w, h);
  const auto saa = Blur(aa, w, h), sbb = Blur(bb, w, h), sab = Blur(ab, w, h);
  // About 6.5 and 58.5; they keep the ratio below from becoming 0/0 where both pictures are black.
  const double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
  double total = 0;
  for (size_t i = 0; i < n; ++i) {
    // Variance is the mean of the squares minus the square of the mean, and covariance follows the
    // same pattern.
    const double va = saa[i] - ma[i] * ma[i], vb = sbb[i] - mb[i] * mb[i];
    const double cov = sab[i] - ma[i] * mb[i];
    total += ((2 * ma[i] * mb[i] + c1) * (2 * cov + c2)) /
             ((ma[i] * ma[i] + mb[i] * mb[i] + c1) * (va + vb + c2));
  }
  return total / static_cast<double>(n);
}

}  // namespace bench
