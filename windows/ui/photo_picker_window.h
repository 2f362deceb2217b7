// The photo picker "frmImagePicker" in Win32, over its model (core/media/photo_picker.h): eight
// thumbnail cells (img 0..7, each with its red frame RedBorder 0..7) in two rows of four, the
// scroll bar that pages by rows, the sort buttons, the folder button, "Attach Photos", and the
// half-second timer of the VIN prompt. Thumbnails come from a ThumbnailCache, decoded off the UI
// thread; the photos of the next page are decoded ahead. A cell is a button: a click, or Space
// when it has the focus, selects or deselects its photo. The arrows move between the cells (a
// row further at the grid's edge), and the grid is one stop of Tab. A DPI change measures the
// cells again and decodes the photos on show at the new size.
//
// The UI port closes it by name (also from inside the model's own actions); the window and its
// model stay until the action running then has returned. Its close box asks the port to close it.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "core/media/photo_picker.h"
#include "core/model_observer.h"
#include "windows/ui/dialog_window.h"
#include "windows/ui/thumbnail_cache.h"

namespace brisken::windows {

class PhotoPickerWindow : public ui::DialogWindow, private ModelObserver {
 public:
  // Shows the folder picker modally over owner, starting at folder; returns the chosen folder
  // (the one it started at when the user cancels).
  using FolderChooser = std::function<std::string(HWND owner, const std::string& folder)>;

  // Makes the window, not yet shown, as an opener of the UI port does; the model loads once it is
  // on screen. nullptr when the window cannot be made. decode_threads: as ThumbnailCache takes it.
  static PhotoPickerWindow* Open(media::PhotoPickerDeps deps, media::PhotoPickRequest request,
                                 FolderChooser choose_folder, int decode_threads = 0);

  const media::PhotoPicker& model() const { return model_; }
  const ThumbnailCache& thumbnails() const { return *thumbnails_; }
  // A thumbnail cell's size in pixels: the model's 132 x 99 at the window's scale, or less where
  // the screen is too small for that.
  int cell_width() const { return cell_width_; }
  int cell_height() const { return cell_height_; }
  // True once every photo on show is painted, as a thumbnail or as the reason it has none.
  bool PagePainted() const;

 private:
  PhotoPickerWindow(media::PhotoPickerDeps deps, media::PhotoPickRequest request,
                    FolderChooser choose_folder, int decode_threads);
  ~PhotoPickerWindow() override;

  void OnInit() override;
  void OnClosing() override;
  void OnDpiChanged(int dpi) override;
  void OnCommand(int id, int code) override;
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, INT_PTR* result) override;
  // Cell sizes for dpi_ (smaller where the work area is too small for them), then Layout.
  void Measure();
  void Layout();
  std::unique_ptr<ThumbnailCache> MakeThumbnails();
  int Px(int pixels_at_96) const { return ::MulDiv(pixels_at_96, dpi_, 96); }
  void Load();
  void OnScroll(int request);
  // The focus moves step cells on from slot (-1, 1 along a row, -4, 4 across rows), paging a row
  // where it leaves the grid.
  void MoveFocus(int slot, int step);
  void TakeTabStop(int slot);
  void Draw(const DRAWITEMSTRUCT& item);
  void DrawCell(int index, const DRAWITEMSTRUCT& item);
  void ShowSlot(int index);
  void ShowScroll();
  void ShowValues();
  void AskForThumbnails();
  void OnThumbnailReady(const std::string& path);

  void EndReset() override;
  void RowsChanged(int first, int last) override;
  void ValueChanged(std::string_view name) override;

  platform::UiPort* ui_;
  media::PhotoPicker model_;
  FolderChooser choose_folder_;
  int decode_threads_;
  HWND tooltip_ = nullptr;
  std::wstring tip_;  // the tooltip last handed out
  std::unique_ptr<ThumbnailCache> thumbnails_;
  std::array<POINT, media::PhotoPicker::kSlotCount> corners_{};  // of each cell, in the client
  std::array<bool, media::PhotoPicker::kSlotCount> painted_{};
  int cell_width_ = 0;  // pixels at the window's scale
  int cell_height_ = 0;
  int frame_ = 0;  // width of the red frame
  int dpi_ = 96;   // the window's, as the last DPI change gave it
  int tab_cell_ = 0;
  bool refocus_scroll_ = false;
};

}  // namespace brisken::windows
