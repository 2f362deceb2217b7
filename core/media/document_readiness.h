// Telling a finished document from one that is still being written. Printers and programs that
// save PDFs write in pieces and may pause between them, hold the file open, or close and reopen it
// to append; a document is taken only when nobody has it open for writing, it has been quiet for a
// while, and it ends the way a whole PDF ends.
#pragma once

#include <ctime>
#include <string>

#include "core/media/media_deps.h"

namespace brisken::media {

// How long a document must have been left alone (by its modification time, or as the polls saw
// it) before it is taken.
inline constexpr std::time_t kSettleSeconds = 5;
// A document that is left alone this long and still does not end like a whole PDF is reported
// and passed over, so that it does not wait for ever.
inline constexpr std::time_t kGiveUpSeconds = 60;

enum class Readiness {
  kReady,    // take it now
  kWaiting,  // still being written, or too fresh: look again on a later pulse
  kPassed,   // declined, too large or unreadable before: leave it alone
};

// Judges the document at path (and remembers what it saw in the media state's watched). An
// unreadable document, or one that never becomes whole, is reported once in a "Notice" box and
// passed.
Readiness JudgeDocument(const MediaDeps& deps, const std::string& path);

// Marks the version of path last judged as passed, so that it is not offered again while it stays
// as it is.
void PassDocument(MediaState& media, const std::string& path);

// True when tail, the end of a file, ends with an end-of-file marker after a cross-reference
// offset and nothing but white space follows it.
bool EndsLikeWholePdf(const std::string& tail);

}  // namespace brisken::media
