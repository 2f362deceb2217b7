/*
 * Lists the JPEGs of one folder, pages through them eight at a time and hands the selected ones to
 * the attach callback. entries_ keeps the listing in name order, display_order_ holds 1-based
 * entry numbers in the chosen sort order, and slots_ is the page cut out of that order. Selection
 * lives in entries_ and is copied into the slots. Yield runs pending events in the middle of these
 * steps, so other handlers can come in half-way; ready_, scroll_enabled_ and attach_enabled_ are
 * what Scroll, ChooseSort and Attach look at before they act.
 */
#include "core/media/photo_picker.h"

#include <algorithm>
#include <cstdint>

#include "core/config/file_helpers.h"
#include "core/media/jpeg_shrink.h"
#include "core/media/media_messages.h"
#include "core/media/photo_texts.h"
#include "core/media/thumbnail_decoder.h"
#include "core/window_names.h"
#include "platform/fs.h"
#include "platform/text_encoding.h"

namespace brisken::media {

using platform::MsgAnswer;
using platform::MsgButtons;

PhotoPicker::PhotoPicker(PhotoPickerDeps deps, PhotoPickRequest request)
    : deps_(std::move(deps)), request_(std::move(request)), caption_(text::kPickerCaption) {}

void PhotoPicker::Load() {
  notifier_.BeginReset();
  ready_ = false;
  entries_.clear();
  display_order_.clear();
  row_count_ = 0;
  sort_mode_ = kByDate;
  for (PhotoSlot& slot : slots_) slot = PhotoSlot{};
  if (ByVin()) {
    path_button_visible_ = false;
    caption_ = text::kPickerCaptionByVin + request_.vin_match + ")";
  } else {
    path_button_visible_ = true;
    caption_ = text::kPickerCaption;
  }
  notifier_.EndReset();
  notifier_.ValueChanged(kCaptionValue);
  Yield();
  LoadImageList();
  Yield();
  // Armed even when the listing failed; OnOneShotTimer then finds entries_ empty and asks nothing.
  one_shot_pending_ = true;
}

void PhotoPicker::SetReady(bool ready) {
  ready_ = ready;
  notifier_.ValueChanged(kReadyValue);
}

// Each return of LoadImageList passes through here, so the wait cursor does not outlast the
// listing.
void PhotoPicker::EndListing() {
  deps_.ui->SetWaitCursor(false);
  Yield();
}

// Sets ready_ only on success and does not clear it, so a caller clears it first, as Load and
// ChangePhotoFolder do.
bool PhotoPicker::LoadImageList() {
  deps_.ui->SetWaitCursor(true);
  Yield();
  notifier_.BeginReset();
  entries_.clear();
  display_order_.clear();
  row_count_ = 0;
  page_start_ = 0;
  scroll_enabled_ = false;
  scroll_min_ = scroll_max_ = scroll_value_ = 0;
  notifier_.EndReset();
  notifier_.ValueChanged(kScrollValue);
  ClearThumbnails();

  const std::string& image_directory = deps_.settings->record().image_directory;
  if (ByVin()) {
    // The vehicle's photos are in a folder named by the VIN, or by any name ending in it.
    const std::string& vin = request_.vin_match;
    // Stands when the pattern finds nothing; the FolderExists test below then decides.
    listing_folder_ = platform::JoinPath(image_directory, vin);
    const std::string match = config::FirstMatch(platform::JoinPath(image_directory, "*" + vin));
    if (!match.empty()) listing_folder_ = platform::JoinPath(image_directory, match);
  } else {
    listing_folder_ = image_directory;
  }
  if (image_directory.empty() || !config::FolderExists(listing_folder_)) {
    EndListing();
    return false;
  }
  // ShowPage, ThumbnailPaths and Attach append bare file names to this path.
  if (listing_folder_.back() != '/') listing_folder_ += '/';

  std::vector<platform::DirEntry> files;
  std::string unreadable;
  if (!platform::ListDirectory(listing_folder_, "*.jpg", false, &files, &unreadable)) {
    EndListing();  // a folder that cannot be listed is no empty folder: the grid stays not ready
    return false;
  }
  // The order a Windows folder lists in: by name, ignoring case.
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return platform::FoldCase(a.name) < platform::FoldCase(b.name);
  });
  notifier_.BeginReset();
  for (const platform::DirEntry& file : files) {
    if (file.size < kMinBytes) continue;
    // Files beyond 32767 entries, the last by name, are left out.
    if (static_cast<int>(entries_.size()) >= INT16_MAX) break;
    entries_.push_back({file.name, false, PhotoDateText(file.mtime), PhotoSortKey(file.mtime)});
  }
  const int count = static_cast<int>(entries_.size());
  // Rounds up to whole rows of four: 9 photos give (9 + 3) / 4 = 3 rows, none give 0.
  row_count_ = (count + 3) / 4;
  SortImageList();
  scroll_min_ = 1;
  // A page is two rows high, so the last useful first row is the one before the last: 3 rows give
  // a maximum of 2. With one row or none it stays 1, which keeps the range valid for the clamp in
  // Scroll.
  scroll_max_ = std::max(1, row_count_ - 1);
  scroll_value_ = 1;
  scroll_enabled_ = true;
  notifier_.EndReset();
  notifier_.ValueChanged(kScrollValue);
  // Comes before SetReady, so that a Scroll arriving while the page fills does not start a second
  // ShowPage inside this one.
  ShowPage(1);
  SetReady(true);
  EndListing();
  return true;
}

// Orders numbers, not the entries themselves, so selections and the entry numbers held by slots
// stay valid. Equal keys, such as photos of the same minute, keep their name order.
void PhotoPicker::SortImageList() {
  std::vector<std::pair<std::string, int>> keyed;
  keyed.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    const PhotoEntry& e = entries_[i];
    keyed.emplace_back(platform::ToUpperAscii(sort_mode_ == kByName ? e.file_name : e.sort_key),
                       static_cast<int>(i) + 1);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  display_order_.clear();
  for (const auto& k : keyed) display_order_.push_back(k.second);
}

void PhotoPicker::ClearThumbnails() {
  for (PhotoSlot& slot : slots_) slot = PhotoSlot{};
  status_text_.clear();
  notifier_.RowsChanged(1, kSlotCount);
  notifier_.ValueChanged(kStatusValue);
  Yield();
}

// Row 2 of 9 photos starts at position 4, fills five slots, leaves three empty and reports
// "Displaying: 5-9 of 9 images".
void PhotoPicker::ShowPage(int first_row) {
  ClearThumbnails();
  if (row_count_ == 0) return;
  // Needs at least one row, hence the return above for an empty listing.
  first_row = std::clamp(first_row, 1, row_count_);
  const int count = static_cast<int>(entries_.size());
  int p = (first_row - 1) * 4;
  page_start_ = p;
  const int first_shown = p + 1;
  int last_shown = p;
  // Slot by slot, each one whole before events run, so the page fills in while the user watches.
  for (int i = 0; i < kSlotCount; ++i) {
    PhotoSlot& slot = slots_[i];
    if (p >= count) {
      Yield();
      continue;
    }
    const int e = display_order_[p];
    const PhotoEntry& entry = entries_[e - 1];
    slot.entry = e;
    slot.path = listing_folder_ + entry.file_name;
    slot.tooltip = entry.date_text;
    slot.visible = true;
    slot.selected = entry.selected;
    JpegSize size;
    // On failure the size stays 0 x 0 from ClearThumbnails, but the slot remains visible and can
    // still be selected.
    if (ReadJpegSize(slot.path, &size, &slot.error)) {
      // Fitted as the picture is shown, so that a photo taken with the camera turned is not
      // squeezed into the shape it is stored in.
      const JpegSize shown = size.Upright();
      const CellFit fit = FitInCell(shown.width, shown.height, kCellWidth, kCellHeight);
      slot.width = fit.width;
      slot.height = fit.height;
    }
    notifier_.RowsChanged(i + 1, i + 1);
    Yield();
    last_shown = ++p;
    Yield();
  }
  status_text_ = "Displaying: " + std::to_string(first_shown) + "-" + std::to_string(last_shown) +
                 " of " + std::to_string(count) + " images";
  notifier_.ValueChanged(kStatusValue);
  Yield();
}

// With 20 photos and the page at position 8, now gets positions 8 to 15 and ahead gets 16 to 19,
// then 4 to 7. The next page is put first in ahead; near either end of the order the lists just
// get shorter.
void PhotoPicker::ThumbnailPaths(std::vector<std::string>* now,
                                 std::vector<std::string>* ahead) const {
  constexpr int kAhead = kSlotCount;
  constexpr int kBehind = 4;  // a row
  const int count = static_cast<int>(display_order_.size());
  const int start = page_start_;
  const int end = std::min(count, start + kSlotCount);
  auto path_at = [this](int position) {
    return listing_folder_ + entries_[display_order_[position] - 1].file_name;
  };
  for (int p = start; p < end; ++p) now->push_back(path_at(p));
  for (int p = end; p < std::min(count, end + kAhead); ++p) ahead->push_back(path_at(p));
  for (int p = std::max(0, start - kBehind); p < start; ++p) ahead->push_back(path_at(p));
}

// slot counts from 0, while the notifier's rows count from 1. The entry is changed first because
// Attach reads only entries_; the slot's copy is for display.
void PhotoPicker::ClickSlot(int slot) {
  if (slot < 0 || slot >= kSlotCount || slots_[slot].entry == 0) return;
  PhotoEntry& entry = entries_[slots_[slot].entry - 1];
  entry.selected = !entry.selected;
  slots_[slot].selected = entry.selected;
  notifier_.RowsChanged(slot + 1, slot + 1);
}

void PhotoPicker::Scroll(int value) {
  if (!scroll_enabled_) return;
  scroll_value_ = std::clamp(value, scroll_min_, scroll_max_);
  // ShowPage lets events run, so a further Scroll arriving meanwhile must return at once instead
  // of nesting another page.
  scroll_enabled_ = false;
  notifier_.ValueChanged(kScrollValue);
  if (ready_) ShowPage(scroll_value_);
  scroll_enabled_ = true;
  notifier_.ValueChanged(kScrollValue);
}

// Any index but 1 means by date. Before the grid is ready the choice is only stored, for the next
// SortImageList.
void PhotoPicker::ChooseSort(int index) {
  sort_mode_ = index == 1 ? kByName : kByDate;
  if (!ready_) return;
  notifier_.BeginReset();
  SortImageList();
  notifier_.EndReset();
  // Keeps a Scroll or another ChooseSort from starting its own page while ShowPage yields.
  SetReady(false);
  scroll_value_ = 1;
  notifier_.ValueChanged(kScrollValue);
  ShowPage(1);
  SetReady(true);
}

void PhotoPicker::ChangePhotoFolder(const std::string& folder) {
  if (folder == deps_.settings->record().image_directory) return;
  // Stored before listing because LoadImageList takes its folder from the settings. The new folder
  // stays saved even if it cannot be listed; the grid is then empty and not ready.
  deps_.settings->SetValue("ImageDirectory", folder);
  deps_.settings->SaveSettings();
  SetReady(false);
  LoadImageList();
}

void PhotoPicker::OnOneShotTimer() {
  if (!one_shot_pending_) return;
  // Cleared before events run or the question is shown, so that another timer tick in the meantime
  // does not ask twice.
  one_shot_pending_ = false;
  Yield();
  if (!ByVin() || entries_.empty() || closed_) return;
  platform::MessageBox box;
  box.text = std::to_string(entries_.size()) + text::kVinPromptTail;
  box.title = text::kAttachPhotosTitle;
  box.buttons = MsgButtons::kYesNo;
  if (deps_.ui->ShowMessage(box) != MsgAnswer::kYes) return;
  for (PhotoEntry& entry : entries_) entry.selected = true;
  Attach();
}

void PhotoPicker::Attach() {
  if (!attach_enabled_ || closed_) return;
  // Not set again afterwards: a second click during the work does nothing, and the window closes
  // whether or not photos failed.
  attach_enabled_ = false;
  notifier_.ValueChanged(kAttachValue);
  deps_.ui->SetWaitCursor(true);
  Yield();
  std::string failures;
  // Goes by entries_, so photos are attached in name order even when the grid is sorted by date.
  // With nothing selected the window simply closes.
  for (const PhotoEntry& entry : entries_) {
    if (!entry.selected) continue;
    std::string error;
    if (!deps_.attach(listing_folder_ + entry.file_name, &error)) {
      failures += "\r\n" + error;
    }
  }
  deps_.ui->SetWaitCursor(false);
  if (!failures.empty()) {
    platform::MessageBox box;
    box.text = text::kPhotosNotAttached + failures;
    box.title = text::kAttachPhotosTitle;
    box.icon = platform::MsgIcon::kExclamation;
    deps_.ui->ShowMessage(box);
  }
  closed_ = true;
  notifier_.ValueChanged(kClosedValue);
  deps_.ui->CloseWindow(kImagePicker);
}

}  // namespace brisken::media
