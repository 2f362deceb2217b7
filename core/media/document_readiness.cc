#include "core/media/document_readiness.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/media/media_messages.h"
#include "core/media/print_capture.h"
#include "platform/file_probe.h"

namespace brisken::media {
namespace {

// A whole PDF names its last cross-reference section within its final kilobyte.
constexpr size_t kTailBytes = 1024;
constexpr char kWhiteSpace[] = " \t\r\n\f";

// tail without the white space at its end (a NUL counts as white space in PDF).
std::string_view TrimEnd(std::string_view tail) {
  while (!tail.empty() && (std::strchr(kWhiteSpace, tail.back()) || tail.back() == '\0')) {
    tail.remove_suffix(1);
  }
  return tail;
}

}  // namespace

bool EndsLikeWholePdf(const std::string& tail) {
  std::string_view rest = TrimEnd(tail);
  if (!rest.ends_with("%%EOF")) return false;
  rest = TrimEnd(rest.substr(0, rest.size() - 5));
  const size_t digits =
      rest.size() - std::min(rest.size(), rest.find_last_not_of("0123456789") + 1);
  if (digits == 0) return false;
  rest = TrimEnd(rest.substr(0, rest.size() - digits));
  return rest.ends_with("startxref");
}

Readiness JudgeDocument(const MediaDeps& deps, const std::string& path) {
  const std::optional<platform::FileStamp> stamp = platform::StampOf(path);
  if (!stamp || stamp->size == 0) return Readiness::kWaiting;
  const std::time_t now = deps.env->Now();
  WatchedDocument& seen = deps.media->watched[path];
  if (seen.stamp != *stamp) seen = WatchedDocument{*stamp, now, false};
  if (seen.passed) return Readiness::kPassed;

  if (platform::CheckForWriters(path) == platform::WriterCheck::kWriting) {
    seen.quiet_since = now;
    return Readiness::kWaiting;
  }
  // Quiet when the file says it was last written long enough ago, or the polls have seen it
  // unchanged that long (a copied-in file may carry any time).
  const std::time_t modified = static_cast<std::time_t>(stamp->mtime_ns / 1000000000);
  const std::time_t quiet_from = std::min(modified, seen.quiet_since);
  if (now - quiet_from < kSettleSeconds) return Readiness::kWaiting;

  std::string tail, error;
  if (!platform::ReadTail(path, kTailBytes, &tail, &error)) {
    ShowNotice(deps.ui, error + text::kLeftInPlace);
    seen.passed = true;
    return Readiness::kPassed;
  }
  if (EndsLikeWholePdf(tail)) return Readiness::kReady;
  if (now - quiet_from < kGiveUpSeconds) return Readiness::kWaiting;
  ShowNotice(deps.ui, path + text::kIncompletePdf + text::kLeftInPlace);
  seen.passed = true;
  return Readiness::kPassed;
}

void PassDocument(MediaState& media, const std::string& path) {
  auto seen = media.watched.find(path);
  if (seen != media.watched.end()) seen->second.passed = true;
}

}  // namespace brisken::media
