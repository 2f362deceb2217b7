// Photo preparation: the numbered reduced copies in the session folder and the Photos entries that
// point at them.
#pragma once

#include <cstdint>
#include <string>

#include "core/media/media_deps.h"

namespace brisken::media {

// The width every attached photo is reduced to.
inline constexpr int kPhotoWidth = 640;

// The path the next prepared photo gets: <session folder>/Img<counter>.jpg. Does not advance the
// counter.
std::string NextPhotoFileName(const MediaDeps& deps);

// Copies or reduces source to at most max_width pixels wide at destination (see ShrinkJpeg). False
// with *error when the source is missing, damaged or not a JPEG, or the destination cannot be
// written; nothing is left at destination then.
bool ShrinkImage(const std::string& source, int32_t max_width, const std::string& destination,
                 std::string* error);

// Appends path to Photos with the attach time as caption and advances the photo counter. False when
// the list is full (nothing appended, counter unchanged).
bool AddPhoto(const MediaDeps& deps, const std::string& path);

// The attach step of the photo picker for one photo: reduces source into the next numbered file,
// appends it to Photos and, when the photo pick mode is "2", captions it from its file name and
// vin_match. A photo that cannot be prepared is not listed and uses up no number; false with
// *error says why.
bool AttachPhoto(const MediaDeps& deps, PickMode mode, const std::string& vin_match,
                 const std::string& source, std::string* error);

}  // namespace brisken::media
