// Turns the colours of a picture that carries its own ICC profile (Adobe RGB from a camera, a
// phone's Display P3) into sRGB, the space a picture without a profile is shown in. The reduced
// photo then looks the same in every viewer, including those that ignore embedded profiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace brisken::media {

class SrgbConverter {
 public:
  // For 8-bit RGB pixels described by the ICC profile icc; nullptr when the profile cannot be
  // used (damaged, or not an RGB profile).
  static std::unique_ptr<SrgbConverter> FromRgbProfile(const uint8_t* icc, size_t size);
  ~SrgbConverter();
  SrgbConverter(const SrgbConverter&) = delete;
  SrgbConverter& operator=(const SrgbConverter&) = delete;

  // Converts width RGB pixels in place.
  void ConvertRow(uint8_t* row, int width) const;

 private:
  explicit SrgbConverter(void* transform) : transform_(transform) {}
  void* transform_;
};

}  // namespace brisken::media
