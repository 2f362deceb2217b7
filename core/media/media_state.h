// Process-wide state of photos, print capture and attachments.
#pragma once

namespace brisken::media {

struct MediaState {};

}  // namespace brisken::media
