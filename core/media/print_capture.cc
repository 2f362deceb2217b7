#include "core/media/print_capture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/config/file_helpers.h"
#include "core/media/file_copy.h"
#include "core/media/media_messages.h"
#include "core/media/win2pdf_registry.h"
#include "platform/fs.h"

namespace brisken::media {
namespace {

using automation::ListKind;
using platform::MsgAnswer;
using platform::MsgButtons;

constexpr int kDriverWin2Pdf = config::kPdfDriverWin2Pdf;
constexpr int kDriverNone = config::kPdfDriverNone;
// A file modified this recently may still be growing; it is taken once a later poll sees it
// unchanged.
constexpr std::time_t kSettleSeconds = 2;

bool IsSettled(ProcessState& state, const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  if (IsLockedByWriter(path)) return false;
  const SeenFile now{static_cast<int64_t>(st.st_size), st.st_mtime};
  auto& unsettled = state.media.unsettled;
  auto seen = unsettled.find(path);
  const bool unchanged =
      seen != unsettled.end() && seen->second.size == now.size && seen->second.mtime == now.mtime;
  if (unchanged || now.mtime <= state.env->Now() - kSettleSeconds) {
    unsettled.erase(path);
    return true;
  }
  unsettled[path] = now;
  return false;
}

// Moves a found document to the numbered file: the copy must be complete before the original goes.
bool TakeDocument(ProcessState& state, const std::string& source, std::string* destination) {
  *destination = CapturedDocFileName(state);
  std::remove(destination->c_str());
  std::string error;
  if (!CopyFileVerified(source, *destination, &error)) return false;
  std::remove(source.c_str());
  return true;
}

// The printer writes File*.pdf (or File*.xdf) into the session folder; one document per pulse.
void CollectFromSessionFolder(ProcessState& state, const std::string& pattern) {
  std::vector<platform::DirEntry> found =
      platform::ListDirectory(state.session_folder, pattern, false);
  if (found.empty()) return;
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return platform::ToUpperAscii(a.name) < platform::ToUpperAscii(b.name);
  });
  const std::string full = platform::JoinPath(state.session_folder, found.front().name);
  if (!config::FileExists(full) || !IsSettled(state, full)) return;
  std::string destination;
  if (!TakeDocument(state, full, &destination)) return;
  if (config::FileExists(destination)) {
    ConfirmPrintDoc(state, destination, text::kDocumentCaption, true);
  }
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

std::string CapturedDocFileName(const ProcessState& state) {
  return platform::JoinPath(state.session_folder,
                            std::to_string(state.media.print_doc_counter) + ".pdf");
}

bool StartPrintCapture(ProcessState& state) {
  if (state.capture_on || !state.initialised) return false;
  const config::SettingsRecord& settings = state.settings.record();
  if (settings.monitor_pdf_path == 1) {
    state.media.folder_baseline[1] = NewestPdfTime(settings.pdf_source_path[1]);
    state.media.folder_baseline[2] = NewestPdfTime(settings.pdf_source_path[2]);
    state.media.folder_monitoring = true;
  }
  switch (settings.pdf_driver) {
    case kDriverNone:
      // Folder monitoring only; capture-on stays clear, so the next call takes fresh baselines.
      return true;
    case kDriverWin2Pdf: {
      const std::string registry = RegistryFileOf(state);
      DeleteRegistryValue(registry, kWin2PdfKey, kWin2PdfValueName);
      SetRegistryValue(registry, kWin2PdfKey, kWin2PdfValueName,
                       platform::JoinPath(state.session_folder, "File%.xdf"), kRegString);
      state.capture_on = true;
      return true;
    }
    default:
      state.capture_on = true;
      return true;
  }
}

void StopPrintCapture(ProcessState& state) {
  state.media.folder_monitoring = false;
  if (state.settings.record().pdf_driver == kDriverWin2Pdf) {
    DeleteRegistryValue(RegistryFileOf(state), kWin2PdfKey, kWin2PdfValueName);
  }
  state.capture_on = false;
}

void PollPrintCapture(ProcessState& state) {
  if (state.media.polling) return;
  state.media.polling = true;
  const config::SettingsRecord& settings = state.settings.record();
  if (state.media.folder_monitoring && settings.monitor_pdf_path == 1) {
    CheckPdfFolder(state, settings.pdf_source_path[1], &state.media.folder_baseline[1]);
    CheckPdfFolder(state, settings.pdf_source_path[2], &state.media.folder_baseline[2]);
  }
  if (state.capture_on && settings.pdf_driver != kDriverNone && !state.session_folder.empty()) {
    CollectFromSessionFolder(state,
                             settings.pdf_driver == kDriverWin2Pdf ? "File*.xdf" : "File*.pdf");
  }
  state.media.polling = false;
}

std::time_t NewestPdfTime(const std::string& folder) {
  std::time_t newest = FirstBaseline();
  if (!config::FolderExists(folder)) return newest;
  for (const platform::DirEntry& entry : platform::ListDirectory(folder, "*.PDF", false)) {
    newest = std::max(newest, entry.mtime);
  }
  return newest;
}

bool CheckPdfFolder(ProcessState& state, const std::string& folder, std::time_t* baseline) {
  if (!config::FolderExists(folder)) return false;
  const std::time_t at_entry = *baseline;
  std::time_t latest = at_entry;
  bool found = false;
  std::vector<platform::DirEntry> files = platform::ListDirectory(folder, "*.pdf", false);
  // Oldest first, so that the documents are numbered in the order they were saved and a file
  // left for later never lies below the new baseline.
  std::stable_sort(files.begin(), files.end(),
                   [](const auto& a, const auto& b) { return a.mtime < b.mtime; });
  for (const platform::DirEntry& entry : files) {
    const std::string full = platform::JoinPath(folder, entry.name);
    if (!config::FileExists(full)) continue;
    const std::optional<std::time_t> t = platform::ModifiedTimeOf(full);
    if (!t || *t <= at_entry) continue;
    std::string destination;
    if (!IsSettled(state, full) || !TakeDocument(state, full, &destination)) {
      if (!config::FileExists(full)) continue;  // gone meanwhile: nothing to take
      // Keep the baseline below this file so that a later pulse still takes it.
      *baseline = std::min(latest, *t - 1);
      return found;
    }
    if (config::FileExists(destination)) {
      ConfirmPrintDoc(state, destination, text::kDocumentCaption, true);
    }
    latest = std::max(latest, *t);
    found = true;
  }
  *baseline = latest;
  return found;
}

bool ConfirmPrintDoc(ProcessState& state, const std::string& path, const std::string& caption,
                     bool ask) {
  const int64_t limit = static_cast<int64_t>(state.max_k_per_pdf) * 1024;
  const std::optional<int64_t> size = platform::FileSizeOf(path);
  if (!size) return false;
  if (*size > limit) {
    platform::MessageBox box;
    box.text =
        text::kPdfTooLargeHead + std::to_string(state.max_k_per_pdf) + text::kPdfTooLargeTail;
    box.title = text::kNoticeTitle;
    box.system_modal = true;
    state.ui->ShowMessage(box);
    return false;
  }
  if (ask) {
    platform::MessageBox box;
    box.text = text::kAttachPrintedDoc;
    box.title = text::kNoticeTitle;
    box.buttons = MsgButtons::kOkCancel;
    box.system_modal = true;
    if (state.ui->ShowMessage(box) != MsgAnswer::kOk) return false;
  }
  if (!state.lists.AddListEntry(ListKind::kPrintDocs, path, caption)) return false;
  ++state.media.print_doc_counter;
  return true;
}

}  // namespace brisken::media
