// What photo preparation, print capture and file attachment work with: the parts of the process
// they read and change, handed to each call by whoever makes it.
#pragma once

#include <cstdint>
#include <string>

#include "core/config/settings.h"
#include "core/item_lists.h"
#include "core/media/media_state.h"
#include "platform/env.h"
#include "platform/ui_port.h"

namespace brisken::media {

struct MediaDeps {
  platform::Env* env = nullptr;                      // the clock, events, the registry file
  platform::UiPort* ui = nullptr;                    // message boxes and the open-file dialog
  const config::SettingsRecord* settings = nullptr;  // the PDF printer and the watched folders
  ItemLists* lists = nullptr;                        // where attached items go
  MediaState* media = nullptr;  // the numbering, the capture state, what the polls remember
  // Where prepared photos and captured documents go; "" before Init has succeeded.
  std::string session_folder;
  int32_t max_k_per_pdf = 500;  // MaxKperPDF
};

}  // namespace brisken::media
