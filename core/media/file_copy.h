// Copying a document out of a folder we do not own, safely enough to delete the original
// afterwards.
#pragma once

#include <string>

namespace brisken::media {

// Copies src to dst through a temporary file in dst's folder, then checks that the copy is as long
// as the source still is before renaming it into place. On failure dst is absent and *error says
// why; src is never touched.
bool CopyFileVerified(const std::string& src, const std::string& dst, std::string* error);

// True when another process holds an exclusive lock on the file (a writer that locks while it
// writes). A file that cannot be opened at all is not reported as held.
bool IsLockedByWriter(const std::string& path);

}  // namespace brisken::media
