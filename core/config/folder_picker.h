// The folder picker "Select Path": a drive list, a folder list and the chosen path. The folder list
// shows the current folder's ancestors above it (the ancestor k levels up at position -1-k, the
// current folder itself at -1) and its subfolders below it (positions 0, 1, ...). A single click on
// a subfolder chooses it without opening it; "+" opens the chosen subfolder, "-" climbs to the
// parent. OK makes the chosen path the result; Cancel keeps the folder the caller started with.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/config/folder_path.h"
#include "core/model_observer.h"
#include "platform/ui_port.h"

namespace brisken::config {

inline constexpr char kFolderPickerCaption[] = "Select Path";
inline constexpr char kErrorChangingDrives[] = "Error changing drives";

// One line of the folder list.
struct FolderListEntry {
  int position = 0;   // -1-k for the ancestor k levels up, 0.. for subfolders
  int depth = 0;      // indentation: 0 for the root
  std::string name;   // the folder's own name; the root as written ("/", "C:\")
  bool open = false;  // the current folder and its ancestors
};

class FolderPicker {
 public:
  // start: the folder the caller asks to start on; program_folder: where the picker opens when
  // start is not an existing folder; drives: the roots the drive list offers
  // (platform::VolumeRoots).
  FolderPicker(platform::UiPort* ui, std::string start, const std::string& program_folder,
               std::vector<std::string> drives);

  ModelNotifier& notifier() { return notifier_; }

  const std::vector<std::string>& drives() const { return drives_; }
  // Index into drives() of the volume that holds the current folder.
  int drive() const;
  const std::string& current() const { return current_; }
  const std::vector<FolderListEntry>& entries() const { return entries_; }
  // The selected subfolder's position, if one is selected.
  std::optional<int> selected() const { return selected_; }
  // lblPath: the folder OK would choose.
  const std::string& path_label() const { return label_; }

  // A click on the entry at position: an ancestor becomes the current folder, a subfolder is
  // chosen.
  void Click(int position);
  // "+" (or a double click): the chosen subfolder becomes the current folder.
  void OpenSelected();
  // "-": with no subfolder chosen, the current folder becomes its parent; the root stays.
  void Up();
  // The drive list changed: its root becomes the current folder. A root that cannot be read is
  // reported in a box "Error changing drives" and changes nothing.
  bool ChangeDrive(int index);

  void Ok();
  void Cancel();
  bool closed() const { return closed_; }
  // The chosen folder after OK; the start folder as given otherwise.
  const std::string& result() const { return result_; }

  // Names of the values outside the list, as ValueChanged gives them.
  static constexpr char kPathValue[] = "lblPath";
  static constexpr char kClosedValue[] = "closed";

 private:
  void Enter(const std::string& folder);
  void SetLabel(const std::string& text);

  platform::UiPort* ui_;
  std::string start_;
  std::vector<std::string> drives_;
  std::string current_;
  FolderPath where_;                     // current_ split into its root and names
  std::vector<std::string> subfolders_;  // full paths, in list order
  std::vector<FolderListEntry> entries_;
  std::optional<int> selected_;
  std::string label_;
  std::string result_;
  bool closed_ = false;
  ModelNotifier notifier_;
};

}  // namespace brisken::config
