// The texts the photo picker and photo preparation show or store: captions, tooltips, sort keys.
#pragma once

#include <ctime>
#include <string>

namespace brisken::media {

// Caption of a photo attached at local time t: "mm-dd-yyyy hh:nn:ss a/p", e.g. "03-15-2005 02:07:09
// p".
std::string AttachTimeCaption(std::time_t t);
// Tooltip of a listed photo modified at local time t: "File Date: 3/15/05 at 2:07pm".
std::string PhotoDateText(std::time_t t);
// 99999999.9999 - yyyymmdd.hhnn of local time t, as "00000000.0000": ascending keys sort the newest
// photo first, to the minute.
std::string PhotoSortKey(std::time_t t);
// Caption of a photo attached by VIN: its file name without any ".JPG" (any case) and without a
// leading "<VIN>-" when text follows it. "ABC123-Front.jpg" with VIN "ABC123" gives "Front".
std::string CaptionFromVINFileName(const std::string& source_path, const std::string& vin);

// Checks a VIN match text as the page or the user typed it and leaves in *vin the text the picker
// matches: trimmed and upper-cased, made of 0-9 and A-Z only.
enum class VinCheck { kOk, kEmpty, kNotAlphanumeric };
VinCheck CheckVinMatch(const std::string& text, std::string* vin);

}  // namespace brisken::media
