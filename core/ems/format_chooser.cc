/*
 * Keeps a delivery map of Y/N letters in step with the check boxes built from it. A toggle writes
 * its letter back through the box's location, and OK or Cancel settles the map before Close tells
 * the observers.
 */
#include "core/ems/format_chooser.h"

#include <algorithm>

#include "core/ems/ems_messages.h"

namespace brisken::ems {

FormatChooser::FormatChooser(const config::SettingsRecord& settings, std::string selection)
    : selection_(std::move(selection)) {
  for (int i = 1; i <= 5 && i <= static_cast<int>(selection_.size()); ++i) {
    // Box index and location differ: "NYNNY" makes boxes 0 and 1 for locations 2 and 5, and
    // location 5 takes its caption from delivery_format[6].
    if (selection_[i - 1] == 'Y') boxes_.push_back({i, settings.delivery_format[i == 5 ? 6 : i]});
  }
}

const char* FormatChooser::caption() const { return msg::kFormatChooserCaption; }

void FormatChooser::SetChecked(size_t box, bool checked) {
  if (closed_ || box >= boxes_.size()) return;
  boxes_[box].checked = checked;
  selection_[static_cast<size_t>(boxes_[box].location - 1)] = checked ? 'Y' : 'N';
  for (FormatChooserObserver* o : observers_) o->OnBoxChanged(box);
}

void FormatChooser::Ok() {
  if (selection_.find('Y') == std::string::npos) selection_.clear();
  Close();
}

void FormatChooser::Cancel() {
  selection_.clear();
  Close();
}

void FormatChooser::Close() {
  if (closed_) return;
  // Set before the observers are told, so closing again from inside OnClosed does not notify them
  // twice.
  closed_ = true;
  for (FormatChooserObserver* o : observers_) o->OnClosed();
}

void FormatChooser::RemoveObserver(FormatChooserObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

}  // namespace brisken::ems
