/*
 * Turns one picked photo into a numbered, reduced copy in the session folder and an entry in the
 * Photos list. AttachPhoto runs the steps in order: check, name, shrink, append, caption. The
 * number comes from photo_counter, which moves on only once the entry is in the list, so a failed
 * photo's number goes to the next one.
 */
#include "core/media/photo_prep.h"

#include "core/media/jpeg_shrink.h"
#include "core/media/photo_texts.h"
#include "platform/fs.h"

namespace brisken::media {

using automation::ListKind;

std::string NextPhotoFileName(const MediaDeps& deps) {
  return platform::JoinPath(deps.session_folder,
                            "Img" + std::to_string(deps.media->photo_counter) + ".jpg");
}

bool ShrinkImage(const std::string& source, int32_t max_width, const std::string& destination,
                 std::string* error) {
  return ShrinkJpeg(source, max_width, destination, error);
}

bool AddPhoto(const MediaDeps& deps, const std::string& path) {
  if (!deps.lists->AddListEntry(ListKind::kPhotos, path, AttachTimeCaption(deps.env->Now()))) {
    return false;
  }
  ++deps.media->photo_counter;
  return true;
}

bool AttachPhoto(const MediaDeps& deps, PickMode mode, const std::string& vin_match,
                 const std::string& source, std::string* error) {
  // Without a session folder the numbered name would land in the root folder.
  if (deps.session_folder.empty()) {
    *error = "Cannot attach " + source + ": no session folder (Init has not succeeded)";
    return false;
  }
  // Tested before shrinking, so that a list already full costs no file.
  if (deps.lists->Count(ListKind::kPhotos) >= automation::ItemLists::kMaxEntries) {
    *error = "Cannot attach " + source + ": the Photos list is full";
    return false;
  }
  const std::string destination = NextPhotoFileName(deps);
  if (!ShrinkImage(source, kPhotoWidth, destination, error)) return false;
  deps.env->ProcessPendingEvents();
  // Events have run since the count was tested, so the append can still be refused.
  if (!AddPhoto(deps, destination)) {
    *error = "Cannot attach " + source + ": the Photos list is full";
    return false;
  }
  if (mode == PickMode::kByVin) {
    // The new entry is the last, so the count is its number; its attach time caption is replaced.
    const int n = deps.lists->Count(ListKind::kPhotos);
    deps.lists->SetCaption(ListKind::kPhotos, n, CaptionFromVINFileName(source, vin_match));
  }
  return true;
}

}  // namespace brisken::media
