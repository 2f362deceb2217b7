/*
 * Holds what a folder browser shows: the current folder, its list lines, the selection and the
 * path label. A move to another folder goes through Enter, which rebuilds all of these together,
 * while a click on a subfolder changes only the selection and the label. Ok and Cancel settle the
 * result from the label or the start text, then announce the close through the notifier.
 */
#include "core/config/folder_picker.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/config/file_helpers.h"
#include "core/config/folder_path.h"
#include "platform/fs.h"

namespace brisken::config {
namespace {

bool IsFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

// An absolute path without "." or ".." parts and without a trailing separator, in the path's own
// form ("C:\Shop", "/srv/shop").
std::string Normal(const std::string& path) {
  // A path that already has a root skips std::filesystem::absolute, which on a POSIX host would
  // take "C:\Shop" as relative and put the working folder before it.
  FolderPath split = SplitFolder(path);
  if (split.root.empty()) {
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(path, error).string();
    if (!error) split = SplitFolder(absolute);
  }
  return JoinFolder(split);
}

}  // namespace

FolderPicker::FolderPicker(platform::UiPort* ui, std::string start,
                           const std::string& program_folder, std::vector<std::string> drives)
    : ui_(ui), start_(std::move(start)), drives_(std::move(drives)), result_(start_) {
  const std::string trimmed = Trim(start_);
  Enter(IsFolder(trimmed) ? Normal(trimmed) : Normal(program_folder));
}

int FolderPicker::drive() const {
  // The innermost volume wins: the home folder is also offered beside the root it lies on.
  int best = -1;
  size_t best_levels = 0;
  for (size_t i = 0; i < drives_.size(); ++i) {
    const FolderPath root = SplitFolder(drives_[i]);
    // The test best < 0 lets in a root without names, such as "/". With "/" and "/home/shop"
    // offered, "/home/shop/claims" gives the second, two levels against none.
    if (FolderInside(where_, root) && (best < 0 || root.names.size() > best_levels)) {
      best = static_cast<int>(i);
      best_levels = root.names.size();
    }
  }
  return best;
}

void FolderPicker::Click(int position) {
  if (position < -1) {
    // With three names, position -3 gives up = 2 and keeps one name, so "/srv/shop/claims" leads
    // to "/srv".
    const size_t up = static_cast<size_t>(-1 - position);
    if (up <= where_.names.size()) Enter(JoinFolder(where_, where_.names.size() - up));
    return;
  }
  if (position >= 0 && static_cast<size_t>(position) < subfolders_.size()) {
    selected_ = position;
    SetLabel(subfolders_[static_cast<size_t>(position)]);
    return;
  }
  selected_.reset();
  SetLabel(current_);
}

void FolderPicker::OpenSelected() {
  if (selected_) Enter(subfolders_[static_cast<size_t>(*selected_)]);
}

void FolderPicker::Up() {
  if (!selected_ && !where_.names.empty()) Enter(JoinFolder(where_, where_.names.size() - 1));
}

bool FolderPicker::ChangeDrive(int index) {
  if (index < 0 || static_cast<size_t>(index) >= drives_.size()) return false;
  const std::string& root = drives_[static_cast<size_t>(index)];
  std::vector<platform::DirEntry> unused;
  std::string error;
  // Enter would show an unreadable root as a folder without subfolders, so the listing is tried
  // first and its entries are thrown away.
  if (!platform::ListDirectory(root, "*", true, &unused, &error)) {
    ui_->ShowMessage(
        {error, kErrorChangingDrives, platform::MsgButtons::kOk, platform::MsgIcon::kInformation});
    return false;
  }
  Enter(Normal(root));
  return true;
}

void FolderPicker::Ok() {
  result_ = label_;
  closed_ = true;
  notifier_.ValueChanged(kClosedValue);
}

void FolderPicker::Cancel() {
  result_ = start_;
  closed_ = true;
  notifier_.ValueChanged(kClosedValue);
}

void FolderPicker::Enter(const std::string& folder) {
  notifier_.BeginReset();
  // folder may refer to an element of subfolders_, as it does from OpenSelected, so it has to be
  // copied and split before that vector is cleared.
  current_ = folder;
  where_ = SplitFolder(folder);
  selected_.reset();
  subfolders_.clear();
  entries_.clear();

  const int levels = static_cast<int>(where_.names.size());
  // For "C:\Shop\Claims" the positions come out as -3, -2 and -1, at depths 0, 1 and 2.
  entries_.push_back({-1 - levels, 0, where_.root, true});
  for (int i = 0; i < levels; ++i)
    entries_.push_back({-levels + i, i + 1, where_.names[static_cast<size_t>(i)], true});

  // A folder that cannot be listed shows no subfolders; hidden ones are left out as a file
  // manager leaves them out.
  std::vector<std::string> names;
  for (const platform::DirEntry& e : platform::ListDirectory(current_, "*", true))
    if (e.is_dir && e.name[0] != '.') names.push_back(e.name);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = platform::ToLowerAscii(a), lb = platform::ToLowerAscii(b);
    // Names that differ only in case are ordered by their exact text, so their order does not
    // depend on the listing.
    return la != lb ? la < lb : a < b;
  });
  // An index in subfolders_ must equal the position in the entry, because Click and OpenSelected
  // look the path up by position.
  for (size_t i = 0; i < names.size(); ++i) {
    FolderPath sub = where_;
    sub.names.push_back(names[i]);
    subfolders_.push_back(JoinFolder(sub));
    entries_.push_back({static_cast<int>(i), levels + 1, names[i], false});
  }
  label_ = current_;
  notifier_.EndReset();
  notifier_.ValueChanged(kPathValue);
}

void FolderPicker::SetLabel(const std::string& text) {
  label_ = text;
  notifier_.ValueChanged(kPathValue);
}

}  // namespace brisken::config
