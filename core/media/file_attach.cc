/*
 * Takes one file from the open-file dialog to the list that suits its name. SelectFile asks for
 * the path, looks up its size and hands both to AttachFileByName, which picks the list and reports
 * whether the file was added. SelectFile then turns that answer into the closing box; a cancelled
 * dialog or a vanished file ends earlier with an error box of its own.
 */
#include "core/media/file_attach.h"

#include <algorithm>
#include <string>

#include "core/config/file_helpers.h"
#include "core/item_lists.h"
#include "core/media/media_messages.h"
#include "core/media/photo_prep.h"
#include "core/media/print_capture.h"
#include "core/window_names.h"
#include "platform/fs.h"

namespace brisken::media {
namespace {

using automation::ListKind;
using platform::MsgIcon;

void Show(platform::UiPort* ui, const std::string& message, const char* title, MsgIcon icon) {
  platform::MessageBox box;
  box.text = message;
  box.title = title;
  box.icon = icon;
  ui->ShowMessage(box);
}

}  // namespace

int64_t FileSizeLimit(int32_t max_k_per_pdf) {
  // Widened before multiplying to avoid overflow. 2929 K is 2,999,296 bytes, so 3,000,000 applies;
  // 2930 K gives 3,000,320. Zero or a negative setting also gives 3,000,000.
  return std::max<int64_t>(static_cast<int64_t>(max_k_per_pdf) * 1024, 3000000);
}

bool SelectFile(const MediaDeps& deps) {
  int attached = 0;
  deps.ui->BringToFront(kHelperWindow);

  const std::string path =
      config::Trim(deps.ui->AskOpenFile(text::kOpenFileTitle, text::kOpenFileFilter));
  if (path.empty()) {
    Show(deps.ui, std::string(text::kAttachmentError) + text::kDialogCancelled,
         text::kAttachmentErrorTitle, MsgIcon::kCritical);
    return true;
  }
  // The dialog only offers existing files, but one may vanish before we look at it.
  const std::optional<int64_t> size = platform::FileSizeOf(path);
  if (!size) {
    Show(deps.ui, std::string(text::kAttachmentError) + "File not found: " + path,
         text::kAttachmentErrorTitle, MsgIcon::kCritical);
    return true;
  }
  if (AttachFileByName(deps, path, *size)) ++attached;

  if (attached < 1) {
    Show(deps.ui, text::kNoFilesAttached, text::kNoFilesAttachedTitle, MsgIcon::kInformation);
  } else {
    Show(deps.ui, std::to_string(attached) + text::kFilesAttachedTail, text::kFilesAttachedTitle,
         MsgIcon::kInformation);
  }
  return true;
}

bool AttachFileByName(const MediaDeps& deps, const std::string& path, int64_t size) {
  // The min keeps the start from wrapping below zero for a path shorter than three characters. No
  // dot is required, and "a.jpeg" ends in "PEG", so it goes to Files.
  const std::string ending =
      platform::ToUpperAscii(path.substr(path.size() - std::min<size_t>(3, path.size())));
  if (ending == "JPG") return AddPhoto(deps, path);
  if (ending == "PDF") return ConfirmPrintDoc(deps, path, text::kManualAttachment, false);
  // A file of exactly the limit is accepted. A full list returns false without a box here.
  if (size <= FileSizeLimit(deps.max_k_per_pdf))
    return deps.lists->AddListEntry(ListKind::kFiles, path, "");
  Show(deps.ui, text::kFileTooLarge + path + ")", text::kCannotAttachFileTitle, MsgIcon::kNone);
  return false;
}

}  // namespace brisken::media
