// The photo picker window "frmImagePicker" over its model (core/media/photo_picker.h): eight
// thumbnail cells in two rows of four, the scroll bar that pages by rows, the sort buttons, the
// folder button, "Attach Photos", and the half-second timer of the VIN prompt. Thumbnails come
// from a ThumbnailCache, decoded off the GUI thread; the photos of the next page are decoded ahead.
#pragma once

#include <QDialog>
#include <QTimer>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/media/photo_picker.h"
#include "core/model_observer.h"
#include "desktop/model_call_guard.h"
#include "desktop/thumbnail_cache.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace brisken::desktop {

class PhotoCell;

class PhotoPickerView : public QDialog, private ModelObserver {
  Q_OBJECT

 public:
  // The model loads once the window is on screen. decode_threads: as ThumbnailCache takes it.
  PhotoPickerView(media::PhotoPickerDeps deps, media::PhotoPickRequest request,
                  int decode_threads = 0);
  ~PhotoPickerView() override;

  const media::PhotoPicker& model() const { return model_; }
  const ThumbnailCache& thumbnails() const { return thumbnails_; }
  // True once every photo on show is painted, as a thumbnail or as the reason it has none.
  bool PagePainted() const;

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void BeginReset() override {}
  void EndReset() override;
  void RowsChanged(int first, int last) override;
  void ValueChanged(std::string_view name) override;

  // Runs one of the model's actions. They let events run; a close or a deletion asked for
  // meanwhile (the user, or the page's CleanUp) waits until the action is over, so that the
  // window and its model outlive every action.
  void Run(const std::function<void()>& action);
  void ShowSlot(int index);
  void ShowScroll();
  void ShowValues();
  void AskForThumbnails();
  void OnThumbnailReady(const std::string& path);
  void ChangeFolder();

  media::PhotoPicker model_;
  ThumbnailCache thumbnails_;
  std::array<PhotoCell*, media::PhotoPicker::kSlotCount> cells_{};
  QScrollBar* scroll_;
  QRadioButton* by_date_;
  QRadioButton* by_name_;
  QPushButton* attach_;
  QPushButton* change_;
  QLabel* status_;
  QTimer one_shot_;
  ModelCallGuard calls_{this};
  bool close_asked_ = false;
  bool refocus_scroll_ = false;
};

}  // namespace brisken::desktop
