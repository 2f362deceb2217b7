// Process-wide state of photos, print capture and attachments.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>

#include "platform/file_probe.h"

namespace brisken::media {

// How the photo picker lists: the whole photo folder, or the folder of one vehicle found by VIN.
enum class PickMode { kAll, kByVin };

// What the polls know of one version of a document found in a watched folder.
struct WatchedDocument {
  platform::FileStamp stamp;
  // When this version was first seen, or a writer last seen holding it open.
  std::time_t quiet_since = 0;
  // Declined, too large or unreadable: left where it is and not offered again while it stays as
  // it is.
  bool passed = false;
};

struct MediaState {
  // Numbers the prepared photos Img<n>.jpg; advanced for every Photos entry AddPhoto appends.
  int16_t photo_counter = 0;
  // Number of the next captured document <n>.pdf; advanced only when one joins PrintDocs.
  int16_t print_doc_counter = 0;

  // The PDF printer's output in the session folder is collected.
  bool capture_on = false;
  bool folder_monitoring = false;
  // Newest modification time already seen in the two monitored folders (index 1 and 2).
  std::time_t folder_baseline[3] = {0, 0, 0};
  // Set while a poll runs. The helper timer keeps ticking while a poll waits for the user; a tick
  // that arrives then leaves the folders to the poll already under way.
  bool polling = false;
  // Documents a poll has looked at and left in their folder, by full path.
  std::map<std::string, WatchedDocument> watched;
};

}  // namespace brisken::media
