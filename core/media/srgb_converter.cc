/*
 * Wraps a Little CMS transform from an embedded RGB profile to sRGB. The transform is made once
 * per picture, used row by row and freed by the destructor.
 */
#include "core/media/srgb_converter.h"

#include <lcms2.h>

namespace brisken::media {

std::unique_ptr<SrgbConverter> SrgbConverter::FromRgbProfile(const uint8_t* icc, size_t size) {
  cmsHPROFILE source = cmsOpenProfileFromMem(icc, static_cast<cmsUInt32Number>(size));
  if (source == nullptr) return nullptr;
  cmsHTRANSFORM transform = nullptr;
  // Rows are read as three bytes per pixel, so a CMYK or grey profile gets no transform and ends
  // in nullptr.
  if (cmsGetColorSpace(source) == cmsSigRgbData) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    transform = cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL,
                                   cmsFLAGS_BLACKPOINTCOMPENSATION);
    cmsCloseProfile(srgb);
  }
  // A finished transform no longer needs its profiles.
  cmsCloseProfile(source);
  if (transform == nullptr) return nullptr;
  return std::unique_ptr<SrgbConverter>(new SrgbConverter(transform));
}

SrgbConverter::~SrgbConverter() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_)); }

void SrgbConverter::ConvertRow(uint8_t* row, int width) const {
  cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), row, row,
                 static_cast<cmsUInt32Number>(width));
}

}  // namespace brisken::media
