// The folder picker "Select Path": a small modal dialog owned by the window that asks.
#pragma once

#include <QWidget>
#include <string>

namespace brisken::desktop {

// Shows the picker on start_folder (the program's own folder when that does not exist) and returns
// the chosen folder, or start_folder unchanged when the user cancels.
std::string RunFolderPicker(QWidget* owner, const std::string& start_folder);

}  // namespace brisken::desktop
