#include "core/media/photo_prep.h"

#include "core/media/jpeg_shrink.h"
#include "core/media/photo_texts.h"
#include "platform/fs.h"

namespace brisken::media {

using automation::ListKind;

std::string NextPhotoFileName(const ProcessState& state) {
  return platform::JoinPath(state.session_folder,
                            "Img" + std::to_string(state.media.photo_counter) + ".jpg");
}

bool ShrinkImage(const std::string& source, int32_t max_width, const std::string& destination,
                 std::string* error) {
  return ShrinkJpeg(source, max_width, destination, error);
}

bool AddPhoto(ProcessState& state, const std::string& path) {
  if (!state.lists.AddListEntry(ListKind::kPhotos, path, AttachTimeCaption(state.env->Now()))) {
    return false;
  }
  ++state.media.photo_counter;
  return true;
}

bool AttachPhoto(ProcessState& state, const std::string& source, std::string* error) {
  // Without a session folder the numbered name would land in the root folder.
  if (state.session_folder.empty()) {
    *error = "Cannot attach " + source + ": no session folder (Init has not succeeded)";
    return false;
  }
  if (state.lists.Count(ListKind::kPhotos) >= automation::ItemLists::kMaxEntries) {
    *error = "Cannot attach " + source + ": the Photos list is full";
    return false;
  }
  const std::string destination = NextPhotoFileName(state);
  if (!ShrinkImage(source, kPhotoWidth, destination, error)) return false;
  state.env->ProcessPendingEvents();
  if (!AddPhoto(state, destination)) {
    *error = "Cannot attach " + source + ": the Photos list is full";
    return false;
  }
  if (state.handoff.photo_pick_mode == PickMode::kByVin) {
    const int n = state.lists.Count(ListKind::kPhotos);
    state.lists.SetCaption(ListKind::kPhotos, n,
                           CaptionFromVINFileName(source, state.handoff.vin_match));
  }
  return true;
}

}  // namespace brisken::media
