/*
 * Builds the photo captions, tooltips and sort keys from a time or a file name, and normalises a
 * typed VIN. The functions share no state; those given a time go through LocalTimeOf, so their
 * text depends on the local time zone.
 */
#include "core/media/photo_texts.h"

#include <cstdint>
#include <cstdio>

#include "core/config/file_helpers.h"
#include "platform/file_io.h"
#include "platform/fs.h"

namespace brisken::media {
namespace {

// Hours 0 and 12 both give 12; 15 gives 3.
int Hour12(const std::tm& tm) { return tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12; }

}  // namespace

std::string AttachTimeCaption(std::time_t t) {
  const std::tm tm = platform::LocalTimeOf(t);
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d %02d:%02d:%02d %c", tm.tm_mon + 1, tm.tm_mday,
                tm.tm_year + 1900, Hour12(tm), tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? 'a' : 'p');
  return text;
}

std::string PhotoDateText(std::time_t t) {
  const std::tm tm = platform::LocalTimeOf(t);
  char text[64];
  std::snprintf(text, sizeof text, "File Date: %d/%d/%02d at %d:%02d%s", tm.tm_mon + 1, tm.tm_mday,
                tm.tm_year % 100, Hour12(tm), tm.tm_min, tm.tm_hour < 12 ? "am" : "pm");
  return text;
}

std::string PhotoSortKey(std::time_t t) {
  const std::tm tm = platform::LocalTimeOf(t);
  // Worked in ten-thousandths so that no binary fraction creeps into the key.
  const int64_t date = (tm.tm_year + 1900) * 10000LL + (tm.tm_mon + 1) * 100 + tm.tm_mday;
  const int64_t stamp = date * 10000 + tm.tm_hour * 100 + tm.tm_min;
  // March 15, 2005 at 14:07 makes the stamp 200503151407 and the key "79949684.8592"; a minute
  // later ends in 8591 and sorts first. The fixed width lets keys compare as text.
  const int64_t key = 999999999999LL - stamp;
  char text[32];
  std::snprintf(text, sizeof text, "%08lld.%04lld", static_cast<long long>(key / 10000),
                static_cast<long long>(key % 10000));
  return text;
}

std::string CaptionFromVINFileName(const std::string& source_path, const std::string& vin) {
  const std::string file = config::FileNameOf(source_path);
  std::string name;
  for (size_t i = 0; i < file.size();) {
    // Removes the extension wherever it occurs: "A.jpg.JPG" gives "A".
    if (platform::EqualsIgnoreCase(file.substr(i, 4), ".JPG")) {
      i += 4;
    } else {
      name += file[i++];
    }
  }
  const std::string prefix = vin + "-";
  // The strict size test keeps "ABC123-" whole rather than leaving an empty caption.
  if (!vin.empty() && name.size() > prefix.size() &&
      platform::EqualsIgnoreCase(name.substr(0, prefix.size()), prefix)) {
    name = name.substr(prefix.size());
  }
  return name;
}

// *vin is overwritten even when the result is not kOk. Refusing other characters keeps "*" and "/"
// out of the folder pattern the picker builds.
VinCheck CheckVinMatch(const std::string& text, std::string* vin) {
  *vin = platform::ToUpperAscii(config::Trim(text));
  if (vin->empty()) return VinCheck::kEmpty;
  if (vin->find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
    return VinCheck::kNotAlphanumeric;
  return VinCheck::kOk;
}

}  // namespace brisken::media
