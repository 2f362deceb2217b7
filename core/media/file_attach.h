// Attaching one file the user picks in the open-file dialog, routed by its name's last three
// letters: "JPG" to Photos unreduced, "PDF" to PrintDocs within MaxKperPDF, anything else to Files
// within the larger of MaxKperPDF and 3,000,000 bytes. The user is told the outcome in a box.
#pragma once

#include <cstdint>
#include <string>

#include "core/media/media_deps.h"

namespace brisken::media {

// The Files list's size limit in bytes.
int64_t FileSizeLimit(int32_t max_k_per_pdf);

// Always true; the result of the choice shows in the lists and the message boxes.
bool SelectFile(const MediaDeps& deps);

// The routing of SelectFile for one existing file of size bytes, without the dialog and the
// closing summary: true when it was appended to a list. A file too large for Files is refused
// with the "Cannot Attach File" box.
bool AttachFileByName(const MediaDeps& deps, const std::string& path, int64_t size);

}  // namespace brisken::media
