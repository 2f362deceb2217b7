/*
 * Builds JPEG fixtures from a plan and decodes JPEG files again so that tests can measure them.
 * MakeJpeg paints a pixel buffer, compresses it with TurboJPEG, splices in the metadata segments
 * and writes the file; DecodeJpeg goes the other way and leaves the samples for MeanOf to average.
 * The Adobe RGB helpers use Little CMS, one to produce a profile for embedding and the other to
 * work out the sRGB colour a test should expect.
 */
#include "tests/core/media/jpeg_maker.h"

#include <cstdio>
#include <random>
#include <vector>

#include <lcms2.h>
#include <turbojpeg.h>

#include "tests/support/temp_dir.h"

namespace brisken::testing {

namespace {

// The length field is big-endian and counts its own two bytes but not the marker. The 32-byte EXIF
// payload below thus gets 34, stored as 00 22. A payload over 65,533 bytes would not fit the
// field.
std::string Segment(char marker, const std::string& payload) {
  const size_t length = payload.size() + 2;
  return std::string{'\xFF', marker, static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xFF)} +
         payload;
}

}  // namespace

std::string MakeJpeg(const std::string& path, const JpegPlan& plan) {
  const int pf = plan.components == 1 ? TJPF_GRAY : TJPF_RGB;
  std::vector<unsigned char> pixels(static_cast<size_t>(plan.width) * plan.height *
                                    plan.components);
  // The fixed seed gives the same noise on every run, so files cut or patched at a given offset
  // stay reproducible.
  std::mt19937 random(7);
  for (int y = 0; y < plan.height; ++y) {
    for (int x = 0; x < plan.width; ++x) {
      for (int c = 0; c < plan.components; ++c) {
        size_t i = (static_cast<size_t>(y) * plan.width + x) * plan.components + c;
        // The first pattern set in this order wins; the gradient is what remains when none is set.
        if (plan.noise) {
          pixels[i] = static_cast<unsigned char>(random() & 0xff);
        } else if (plan.top_band) {
          pixels[i] = y < plan.height / 4 ? 255 : 0;
        } else if (plan.stripe_period > 0) {
          // An odd period gets the extra pixel on the light side: period 3 gives two light columns
          // and one dark.
          pixels[i] = 2 * (x % plan.stripe_period) < plan.stripe_period ? 230 : 25;
        } else if (plan.flat) {
          pixels[i] = plan.colour[c];
        } else {
          pixels[i] = static_cast<unsigned char>((x * 255 / plan.width + c * 40) & 0xff);
        }
      }
    }
  }
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // A row pitch of 0 means tightly packed rows. The null jpeg pointer makes the library allocate
  // the output, which is why it is copied into bytes and then released with tjFree.
  tjCompress2(handle, pixels.data(), plan.width, 0, plan.height, pf, &jpeg, &size,
              plan.components == 1 ? TJSAMP_GRAY : TJSAMP_420, plan.quality,
              plan.progressive ? TJFLAG_PROGRESSIVE : 0);
  std::string bytes(reinterpret_cast<char*>(jpeg), size);
  tjFree(jpeg);
  tjDestroy(handle);
  // Metadata segments go right after the start-of-image marker.
  std::string segments;
  if (plan.orientation != 0) {
    // EXIF in big-endian TIFF form: a first directory with the one Orientation entry.
    const std::string exif =
        std::string("Exif\0\0MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 25) +
        static_cast<char>(plan.orientation) + std::string(6, '\0');
    segments += Segment('\xE1', exif);
  }
  if (!plan.icc.empty()) {
    // The two bytes after the name say chunk 1 of 1, so the whole profile has to fit in a single
    // segment.
    segments += Segment('\xE2', std::string("ICC_PROFILE\0\x01\x01", 14) + plan.icc);
  }
  bytes.insert(2, segments);
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  return bytes;
}

// If the header or the picture data cannot be decoded, the result keeps its defaults, with ok
// false and no pixels.
DecodedJpeg DecodeJpeg(const std::string& path) {
  DecodedJpeg result;
  std::string bytes = ReadFileBytes(path);
  tjhandle handle = tjInitDecompress();
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  auto* data = reinterpret_cast<unsigned char*>(bytes.data());
  if (tjDecompressHeader3(handle, data, bytes.size(), &w, &h, &subsamp, &colorspace) == 0) {
    const int components = colorspace == TJCS_GRAY ? 1 : 3;
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * components);
    if (tjDecompress2(handle, data, bytes.size(), pixels.data(), w, 0, h,
                      components == 1 ? TJPF_GRAY : TJPF_RGB, 0) == 0) {
      double sum = 0;
      for (size_t i = 0; i < pixels.size(); i += components) sum += pixels[i];
      result = {true, w, h, components, sum / (static_cast<double>(w) * h), std::move(pixels)};
    }
  }
  tjDestroy(handle);
  return result;
}

// The rectangle must lie inside the picture and hold at least one pixel, since its area is the
// divisor.
double DecodedJpeg::MeanOf(int c, int x0, int y0, int x1, int y1) const {
  double sum = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x)
      sum += pixels[(static_cast<size_t>(y) * width + x) * components + c];
  }
  return sum / (static_cast<double>(x1 - x0) * (y1 - y0));
}

namespace {

// The caller closes the returned profile. One curve serves all three channels, so it is freed
// once.
cmsHPROFILE MakeAdobeRgb() {
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE adobe = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(gamma);
  return adobe;
}

}  // namespace

std::string AdobeRgbProfile() {
  cmsHPROFILE adobe = MakeAdobeRgb();
  cmsUInt32Number length = 0;
  // With no buffer, this call only reports the size needed; the second one fills the string.
  cmsSaveProfileToMem(adobe, nullptr, &length);
  std::string icc(length, '\0');
  cmsSaveProfileToMem(adobe, icc.data(), &length);
  cmsCloseProfile(adobe);
  return icc;
}

void AdobeRgbAsSrgb(const unsigned char rgb[3], unsigned char srgb[3]) {
  cmsHPROFILE adobe = MakeAdobeRgb();
  cmsHPROFILE standard = cmsCreate_sRGBProfile();
  cmsHTRANSFORM shown = cmsCreateTransform(adobe, TYPE_RGB_8, standard, TYPE_RGB_8,
                                           INTENT_PERCEPTUAL, cmsFLAGS_BLACKPOINTCOMPENSATION);
  cmsDoTransform(shown, rgb, srgb, 1);
  cmsDeleteTransform(shown);
  cmsCloseProfile(standard);
  cmsCloseProfile(adobe);
}

}  // namespace brisken::testing
