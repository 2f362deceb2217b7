#include "core/media/print_capture.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "core/config/file_helpers.h"
#include "core/media/document_readiness.h"
#include "core/media/media_messages.h"
#include "core/media/win2pdf_registry.h"
#include "platform/file_copy.h"
#include "platform/file_probe.h"
#include "platform/fs.h"

namespace brisken::media {
namespace {

using automation::ListKind;
using platform::MsgAnswer;
using platform::MsgButtons;

constexpr int kDriverWin2Pdf = config::kPdfDriverWin2Pdf;
constexpr int kDriverNone = config::kPdfDriverNone;

// The size check and, when ask is set, the question. source, when given, is where a captured
// document stays should it be declined or too large, and the messages say so.
bool Confirm(const MediaDeps& deps, const std::string& path, const std::string& caption, bool ask,
             const std::string& source) {
  const int64_t limit = static_cast<int64_t>(deps.max_k_per_pdf) * 1024;
  const std::optional<int64_t> size = platform::FileSizeOf(path);
  if (!size) return false;
  if (*size > limit) {
    std::string text =
        text::kPdfTooLargeHead + std::to_string(deps.max_k_per_pdf) + text::kPdfTooLargeTail;
    if (!source.empty()) text += text::kDocumentLeftAt + source;
    ShowNotice(deps.ui, text, MsgButtons::kOk);
    return false;
  }
  if (ask) {
    std::string text = text::kAttachPrintedDoc;
    if (!source.empty()) text += text::kDeclinedStaysAt + source;
    if (ShowNotice(deps.ui, text, MsgButtons::kOkCancel) != MsgAnswer::kOk) return false;
  }
  if (!deps.lists->AddListEntry(ListKind::kPrintDocs, path, caption)) return false;
  ++deps.media->print_doc_counter;
  return true;
}

// Copies a finished document to the numbered file and offers it. The original goes only once its
// verified copy has joined PrintDocs; a declined or too large document stays where it was and is
// not offered again. False when no copy could be made (the document is tried again later).
bool TakeDocument(const MediaDeps& deps, const std::string& source) {
  const std::string destination = CapturedDocFileName(deps);
  const std::optional<platform::FileStamp> copied = platform::StampOf(source);
  std::string error;
  if (!copied || !platform::CopyFileVerified(source, destination, &error)) return false;
  if (platform::StampOf(source) != copied) {  // touched again meanwhile: not finished after all
    std::remove(destination.c_str());
    return false;
  }
  if (Confirm(deps, destination, text::kDocumentCaption, true, source)) {
    // Rewritten while the user was asked: that is a new document, which stays.
    if (platform::StampOf(source) == copied) std::remove(source.c_str());
  } else {
    std::remove(destination.c_str());
    PassDocument(*deps.media, source);
  }
  return true;
}

// The printer writes File*.pdf (or File*.xdf) into the session folder; one document per pulse.
void CollectFromSessionFolder(const MediaDeps& deps, const std::string& pattern) {
  std::vector<platform::DirEntry> found =
      platform::ListDirectory(deps.session_folder, pattern, false);
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return platform::ToUpperAscii(a.name) < platform::ToUpperAscii(b.name);
  });
  for (const platform::DirEntry& entry : found) {
    const std::string full = platform::JoinPath(deps.session_folder, entry.name);
    if (!config::FileExists(full) || JudgeDocument(deps, full) != Readiness::kReady) continue;
    if (TakeDocument(deps, full)) return;
  }
}

// Drops what the polls remember of documents no longer there.
void ForgetVanished(MediaState& media) {
  std::erase_if(media.watched,
                [](const auto& seen) { return !platform::StampOf(seen.first).has_value(); });
}

std::time_t FirstBaseline() {
  std::tm tm{};
  tm.tm_year = 2001 - 1900;
  tm.tm_mon = 0;
  tm.tm_mday = 1;
  tm.tm_hour = 1;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace

platform::MsgAnswer ShowNotice(platform::UiPort* ui, const std::string& text,
                               platform::MsgButtons buttons) {
  platform::MessageBox box;
  box.text = text;
  box.title = text::kNoticeTitle;
  box.buttons = buttons;
  box.system_modal = true;
  return ui->ShowMessage(box);
}

std::string CapturedDocFileName(const MediaDeps& deps) {
  return platform::JoinPath(deps.session_folder,
                            std::to_string(deps.media->print_doc_counter) + ".pdf");
}

bool StartPrintCapture(const MediaDeps& deps, bool initialised) {
  MediaState& media = *deps.media;
  if (media.capture_on || !initialised) return false;
  const config::SettingsRecord& settings = *deps.settings;
  if (settings.monitor_pdf_path == 1) {
    media.folder_baseline[1] = NewestPdfTime(settings.pdf_source_path[1]);
    media.folder_baseline[2] = NewestPdfTime(settings.pdf_source_path[2]);
    media.folder_monitoring = true;
  }
  switch (settings.pdf_driver) {
    case kDriverNone:
      // Folder monitoring only; capture-on stays clear, so the next call takes fresh baselines.
      return true;
    case kDriverWin2Pdf: {
      const std::string registry = deps.env->RegistryFile();
      DeleteRegistryValue(registry, kWin2PdfKey, kWin2PdfValueName);
      SetRegistryValue(registry, kWin2PdfKey, kWin2PdfValueName,
                       platform::JoinPath(deps.session_folder, "File%.xdf"), kRegString);
      media.capture_on = true;
      return true;
    }
    default:
      media.capture_on = true;
      return true;
  }
}

void StopPrintCapture(const MediaDeps& deps) {
  deps.media->folder_monitoring = false;
  if (deps.settings->pdf_driver == kDriverWin2Pdf) {
    DeleteRegistryValue(deps.env->RegistryFile(), kWin2PdfKey, kWin2PdfValueName);
  }
  deps.media->capture_on = false;
}

void PollPrintCapture(const MediaDeps& deps) {
  MediaState& media = *deps.media;
  if (media.polling) return;
  media.polling = true;
  const config::SettingsRecord& settings = *deps.settings;
  if (media.folder_monitoring && settings.monitor_pdf_path == 1) {
    CheckPdfFolder(deps, settings.pdf_source_path[1], &media.folder_baseline[1]);
    // The same folder named twice is one inbox.
    if (!platform::SameFolder(settings.pdf_source_path[1], settings.pdf_source_path[2])) {
      CheckPdfFolder(deps, settings.pdf_source_path[2], &media.folder_baseline[2]);
    }
  }
  if (media.capture_on && settings.pdf_driver != kDriverNone && !deps.session_folder.empty()) {
    CollectFromSessionFolder(deps,
                             settings.pdf_driver == kDriverWin2Pdf ? "File*.xdf" : "File*.pdf");
  }
  ForgetVanished(media);
  media.polling = false;
}

std::time_t NewestPdfTime(const std::string& folder) {
  std::time_t newest = FirstBaseline();
  if (!config::FolderExists(folder)) return newest;
  for (const platform::DirEntry& entry : platform::ListDirectory(folder, "*.PDF", false)) {
    newest = std::max(newest, entry.mtime);
  }
  return newest;
}

bool CheckPdfFolder(const MediaDeps& deps, const std::string& folder, std::time_t* baseline) {
  if (!config::FolderExists(folder)) return false;
  const std::time_t at_entry = *baseline;
  std::time_t latest = at_entry;
  // Kept below every document left for a later pulse, so that the baseline does not pass it.
  std::time_t below_waiting = std::numeric_limits<std::time_t>::max();
  bool found = false;
  std::vector<platform::DirEntry> files = platform::ListDirectory(folder, "*.pdf", false);
  // Oldest first, so that the documents are numbered in the order they were saved.
  std::stable_sort(files.begin(), files.end(),
                   [](const auto& a, const auto& b) { return a.mtime < b.mtime; });
  for (const platform::DirEntry& entry : files) {
    const std::string full = platform::JoinPath(folder, entry.name);
    if (!config::FileExists(full)) continue;
    const std::optional<std::time_t> t = platform::ModifiedTimeOf(full);
    if (!t || *t <= at_entry) continue;
    const Readiness readiness = JudgeDocument(deps, full);
    if (readiness == Readiness::kWaiting ||
        (readiness == Readiness::kReady && !TakeDocument(deps, full))) {
      below_waiting = std::min(below_waiting, *t - 1);
      continue;
    }
    found = found || readiness == Readiness::kReady;
    latest = std::max(latest, *t);
  }
  *baseline = std::min(latest, below_waiting);
  return found;
}

bool ConfirmPrintDoc(const MediaDeps& deps, const std::string& path, const std::string& caption,
                     bool ask) {
  return Confirm(deps, path, caption, ask, "");
}

}  // namespace brisken::media
