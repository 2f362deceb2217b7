#include "tests/core/media/jpeg_maker.h"

#include <cstdio>
#include <random>
#include <vector>

#include <turbojpeg.h>

#include "tests/support/temp_dir.h"

namespace brisken::testing {

std::string MakeJpeg(const std::string& path, const JpegPlan& plan) {
  const int pf = plan.components == 1 ? TJPF_GRAY : TJPF_RGB;
  std::vector<unsigned char> pixels(static_cast<size_t>(plan.width) * plan.height *
                                    plan.components);
  std::mt19937 random(7);
  for (int y = 0; y < plan.height; ++y) {
    for (int x = 0; x < plan.width; ++x) {
      for (int c = 0; c < plan.components; ++c) {
        size_t i = (static_cast<size_t>(y) * plan.width + x) * plan.components + c;
        pixels[i] = plan.noise ? static_cast<unsigned char>(random() & 0xff)
                               : static_cast<unsigned char>((x * 255 / plan.width + c * 40) & 0xff);
      }
    }
  }
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(handle, pixels.data(), plan.width, 0, plan.height, pf, &jpeg, &size,
              plan.components == 1 ? TJSAMP_GRAY : TJSAMP_420, plan.quality,
              plan.progressive ? TJFLAG_PROGRESSIVE : 0);
  std::string bytes(reinterpret_cast<char*>(jpeg), size);
  tjFree(jpeg);
  tjDestroy(handle);
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  return bytes;
}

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
      result = {true, w, h, components, sum / (static_cast<double>(w) * h)};
    }
  }
  tjDestroy(handle);
  return result;
}

}  // namespace brisken::testing
