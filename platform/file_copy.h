// Copying a document out of a folder we do not own, safely enough to delete the original
// afterwards.
#pragma once

#include <string>

namespace brisken::platform {

// Copies the regular file src to dst through a temporary file in dst's folder, then checks that
// the copy holds every byte and that src did not change while it was read, before renaming it
// into place. On failure dst is absent and *error says why; src is never touched.
bool CopyFileVerified(const std::string& src, const std::string& dst, std::string* error);

}  // namespace brisken::platform
