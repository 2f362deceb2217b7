// Pictures of the windows for people: a view test calls SaveScreenshot at the moment its window
// shows what a user would see. Nothing is written unless BRISKEN_SCREENSHOT_DIR names a folder;
// the picture is named after the window and the scale it was drawn at ("setup@2x.png" under
// QT_SCALE_FACTOR=2).
#pragma once

#include <QString>
#include <QWidget>

namespace brisken::testing {

void SaveScreenshot(QWidget* window, const QString& name);

}  // namespace brisken::testing
