// The program's message boxes as Qt dialogs: its titles, texts, icons and buttons, modal to the
// window in front, or to the whole program and above every other window when system-modal.
#pragma once

#include <QWidget>

#include "platform/ui_port.h"

namespace brisken::desktop {

// Shows box and returns the user's answer. Escape (or closing the box) answers No, Cancel or OK,
// whichever the box offers, in that order.
platform::MsgAnswer ShowMessageBox(QWidget* parent, const platform::MessageBox& box);

// "Caption|*.ext;*.ext2|Caption 2|*.*" as a file dialog's name filter.
QString FileDialogFilter(const std::string& filter);

}  // namespace brisken::desktop
