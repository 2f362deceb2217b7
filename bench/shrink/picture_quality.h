// Quality of a reduced picture: the brightness SSIM of a tool's output against a reference
// reduction of the full-size source with a Lanczos-3 filter, computed here in double precision.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<double> luma;  // Rec. 601 brightness, 0..255, row by row
};

// Decodes a JPEG at full size (accurate DCT, smooth chroma upsampling) to its brightness. False
// when the file cannot be decoded.
bool LoadLuma(const std::string& path, Picture* picture);

// The picture reduced to width x height with a Lanczos-3 filter widened by the reduction factor.
Picture LanczosReference(const Picture& source, int width, int height);

// Mean SSIM over 11 x 11 Gaussian windows (sigma 1.5); the pictures must be the same size.
double Ssim(const Picture& a, const Picture& b);

}  // namespace bench
