// The format chooser "frmFormats": when several delivery locations are usable, one checked box per
// location, captioned with its format; unchecking a box takes the location out of the delivery,
// and cancelling or closing empties the selection. A view shows the boxes and forwards clicks.
#pragma once

#include <string>
#include <vector>

#include "core/config/settings.h"

namespace brisken::ems {

struct FormatBox {
  int location = 0;  // 1..5, the box's tag
  std::string caption;
  bool checked = true;
};

class FormatChooserObserver {
 public:
  virtual ~FormatChooserObserver() = default;
  // box: the index into boxes() whose check changed.
  virtual void OnBoxChanged(size_t box) = 0;
  // The dialog was answered; the selection is final.
  virtual void OnClosed() = 0;
};

class FormatChooser {
 public:
  // selection: five "Y"/"N", one per delivery location, as GetDeliveryTargets made it.
  FormatChooser(const config::SettingsRecord& settings, std::string selection);

  const char* caption() const;
  const std::vector<FormatBox>& boxes() const { return boxes_; }
  // The delivery map: "" once the user has cancelled, or pressed OK with nothing checked.
  const std::string& selection() const { return selection_; }
  bool closed() const { return closed_; }

  void SetChecked(size_t box, bool checked);
  void Ok();
  // Cancel, and any other way of closing the dialog.
  void Cancel();

  void AddObserver(FormatChooserObserver* observer) { observers_.push_back(observer); }
  void RemoveObserver(FormatChooserObserver* observer);

 private:
  void Close();

  std::vector<FormatBox> boxes_;
  std::string selection_;
  bool closed_ = false;
  std::vector<FormatChooserObserver*> observers_;
};

// Shows the chooser modally and returns once it is closed; the desktop, the command line and tests
// each bring their own.
class FormatChooserHost {
 public:
  virtual ~FormatChooserHost() = default;
  virtual void ShowModal(FormatChooser& chooser) = 0;
};

}  // namespace brisken::ems
