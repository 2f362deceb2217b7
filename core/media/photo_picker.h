// The photo picker's model: the listing of the photo folder (or of one vehicle's folder, found by
// its VIN), its sort orders, the eight thumbnail slots of the page on show, selection, the folder
// change and the attach action. A window follows notifier() (its rows are the slots, 1 to 8), shows
// what the slots say and forwards clicks, scrolling, the sort buttons and its half-second timer; it
// draws the pictures itself.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/config/settings.h"
#include "core/media/media_state.h"
#include "core/model_observer.h"
#include "platform/env.h"
#include "platform/ui_port.h"

namespace brisken::media {

struct PhotoEntry {
  std::string file_name;  // inside the listing folder
  bool selected = false;
  std::string date_text;  // "File Date: ..." (the tooltip)
  std::string sort_key;   // 13 characters, ascending = newest first
};

// One thumbnail slot. entry is 1-based; 0 (and visible false) for an empty slot.
struct PhotoSlot {
  bool visible = false;
  int entry = 0;
  std::string path;
  std::string tooltip;
  bool selected = false;  // the selection frame is shown
  // The picture's size fitted into the cell, keeping its proportions; 0 x 0 when the file cannot
  // be read (error then says why).
  int width = 0;
  int height = 0;
  std::string error;
};

// What the picker works with; all must outlive it. attach prepares one photo and appends it to
// "Photos" (AttachPhoto), false with *error when it cannot.
struct PhotoPickerDeps {
  platform::Env* env;
  platform::UiPort* ui;
  config::Settings* settings;
  std::function<bool(const std::string& source, std::string* error)> attach;
};

// What the command that opened the picker asked for, read when it loads.
struct PhotoPickRequest {
  PickMode mode = PickMode::kAll;
  std::string vin_match;  // with kByVin
};

class PhotoPicker {
 public:
  static constexpr int kSlotCount = 8;
  static constexpr int kCellWidth = 132;  // pixels
  static constexpr int kCellHeight = 99;
  static constexpr int kMinBytes = 501;  // smaller files are never listed
  enum SortMode { kByDate = 1, kByName = 2 };

  // Names of the values outside the slots, as ValueChanged gives them.
  static constexpr char kCaptionValue[] = "caption";
  static constexpr char kStatusValue[] = "status";
  static constexpr char kScrollValue[] = "scroll";
  static constexpr char kReadyValue[] = "ready";
  static constexpr char kClosedValue[] = "closed";
  static constexpr char kAttachValue[] = "attach";  // attach_enabled()

  PhotoPicker(PhotoPickerDeps deps, PhotoPickRequest request);

  ModelNotifier& notifier() { return notifier_; }

  // Everything the window does when it loads: caption and buttons for the pick mode, the listing
  // and the first page; afterwards one_shot_pending() asks for the VIN prompt in half a second.
  void Load();

  // Lists the folder (see the class comment) and shows the first page. False when the folder does
  // not exist or cannot be listed; the grid is empty and not ready then.
  bool LoadImageList();
  void SortImageList();
  // Shows up to eight photos from grid row first_row (1-based, clamped to the rows there are).
  void ShowPage(int first_row);
  void ClearThumbnails();

  // A click on a slot: selects or deselects the photo it shows; an empty slot does nothing.
  void ClickSlot(int slot);
  // The scroll bar moved to value: the page from that row.
  void Scroll(int value);
  // Option button index 0 ("Date ") or 1 ("Image File Name"); keeps selections, back to row 1.
  void ChooseSort(int index);
  // The folder picker closed with folder chosen; a different folder is saved and listed.
  void ChangePhotoFolder(const std::string& folder);
  // The half-second timer after loading: in VIN mode with photos found, offers to attach all.
  void OnOneShotTimer();
  // "Attach Photos": prepares every selected photo in listing order and closes the window. A photo
  // that cannot be prepared is skipped and named in one message; the others are attached.
  void Attach();

  // The photos whose thumbnails a window wants: those on show, then those around the page (the
  // next page, and the row before it for scrolling back), so that the next scroll finds them ready.
  void ThumbnailPaths(std::vector<std::string>* now, std::vector<std::string>* ahead) const;

  const std::string& caption() const { return caption_; }
  bool path_button_visible() const { return path_button_visible_; }
  const std::string& status_text() const { return status_text_; }
  const std::string& listing_folder() const { return listing_folder_; }
  const std::vector<PhotoEntry>& entries() const { return entries_; }
  // Entry numbers (1-based) in display order.
  const std::vector<int>& display_order() const { return display_order_; }
  // Named so that it does not meet Qt's "slots" keyword in a view.
  const std::array<PhotoSlot, kSlotCount>& page_slots() const { return slots_; }
  // Where the page on show starts in display_order() (0-based): slot i shows position
  // page_start() + i.
  int page_start() const { return page_start_; }
  // The photo folder of the settings, where the folder picker starts.
  const std::string& photo_folder() const { return deps_.settings->record().image_directory; }
  int row_count() const { return row_count_; }
  SortMode sort_mode() const { return sort_mode_; }
  bool ready() const { return ready_; }
  int scroll_min() const { return scroll_min_; }
  int scroll_max() const { return scroll_max_; }
  int scroll_value() const { return scroll_value_; }
  bool scroll_enabled() const { return scroll_enabled_; }
  bool attach_enabled() const { return attach_enabled_; }
  bool one_shot_pending() const { return one_shot_pending_; }
  bool closed() const { return closed_; }

 private:
  bool ByVin() const { return request_.mode == PickMode::kByVin; }
  void Yield() { notifier_.PumpEvents(deps_.env); }
  void EndListing();
  void SetReady(bool ready);

  PhotoPickerDeps deps_;
  PhotoPickRequest request_;
  ModelNotifier notifier_;
  std::string caption_;
  bool path_button_visible_ = true;
  std::string status_text_;
  std::string listing_folder_;
  std::vector<PhotoEntry> entries_;
  std::vector<int> display_order_;
  std::array<PhotoSlot, kSlotCount> slots_;
  int row_count_ = 0;
  int page_start_ = 0;
  SortMode sort_mode_ = kByDate;
  bool ready_ = false;
  int scroll_min_ = 0;
  int scroll_max_ = 0;
  int scroll_value_ = 0;
  bool scroll_enabled_ = false;
  bool attach_enabled_ = true;
  bool one_shot_pending_ = false;
  bool closed_ = false;
};

}  // namespace brisken::media
