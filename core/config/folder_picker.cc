#include "core/config/folder_picker.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/config/file_helpers.h"
#include "platform/fs.h"

namespace brisken::config {
namespace {

bool IsFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

// An absolute path without "." or ".." parts and without a trailing "/" (the root stays "/").
std::string Normal(const std::string& path) {
  std::error_code error;
  std::string normal = std::filesystem::absolute(path, error).lexically_normal().string();
  if (error) normal = path;
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// True when folder is root or lies inside it.
bool IsInside(const std::string& folder, const std::string& root) {
  if (root == "/") return true;
  return folder.compare(0, root.size(), root) == 0 &&
         (folder.size() == root.size() || folder[root.size()] == '/');
}

// The names from the root down to folder, root excluded: "/a/b" gives {"a", "b"}.
std::vector<std::string> PartsOf(const std::string& folder) {
  std::vector<std::string> parts;
  size_t start = 1;
  while (start < folder.size()) {
    size_t slash = folder.find('/', start);
    if (slash == std::string::npos) slash = folder.size();
    parts.push_back(folder.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

}  // namespace

FolderPicker::FolderPicker(platform::UiPort* ui, std::string start,
                           const std::string& program_folder, std::vector<std::string> drives)
    : ui_(ui), start_(std::move(start)), drives_(std::move(drives)), result_(start_) {
  const std::string trimmed = Trim(start_);
  Enter(IsFolder(trimmed) ? Normal(trimmed) : Normal(program_folder));
}

int FolderPicker::drive() const {
  int best = -1;
  for (size_t i = 0; i < drives_.size(); ++i) {
    if (IsInside(current_, drives_[i]) &&
        (best < 0 || drives_[i].size() > drives_[static_cast<size_t>(best)].size()))
      best = static_cast<int>(i);
  }
  return best;
}

void FolderPicker::Click(int position) {
  if (position < -1) {
    std::string folder = current_;
    for (int k = -1 - position; k > 0; --k) folder = platform::ParentOf(folder);
    Enter(folder);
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
  if (!selected_ && current_ != "/") Enter(platform::ParentOf(current_));
}

bool FolderPicker::ChangeDrive(int index) {
  if (index < 0 || static_cast<size_t>(index) >= drives_.size()) return false;
  const std::string& root = drives_[static_cast<size_t>(index)];
  std::vector<platform::DirEntry> unused;
  std::string error;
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
  current_ = folder;
  selected_.reset();
  subfolders_.clear();
  entries_.clear();

  const std::vector<std::string> parts = PartsOf(current_);
  const int levels = static_cast<int>(parts.size());
  entries_.push_back({-1 - levels, 0, "/", true});
  for (int i = 0; i < levels; ++i)
    entries_.push_back({-levels + i, i + 1, parts[static_cast<size_t>(i)], true});

  // A folder that cannot be listed shows no subfolders; hidden ones are left out as a file
  // manager leaves them out.
  std::vector<std::string> names;
  for (const platform::DirEntry& e : platform::ListDirectory(current_, "*", true))
    if (e.is_dir && e.name[0] != '.') names.push_back(e.name);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = platform::ToLowerAscii(a), lb = platform::ToLowerAscii(b);
    return la != lb ? la < lb : a < b;
  });
  for (size_t i = 0; i < names.size(); ++i) {
    subfolders_.push_back(platform::JoinPath(current_, names[i]));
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
