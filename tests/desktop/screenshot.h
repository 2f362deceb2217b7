// Every window at the moment a view test has it show what a user would see: it must fit the
// screen's available area with each of its buttons whole inside it (the view tests run on a
// 1280×800 screen at 100 % and a 2560×1440 one at 200 %), and its picture is kept for people when
// BRISKEN_SCREENSHOT_DIR names a folder ("setup@2x.png" when drawn at 200 %).
#pragma once

#include <QString>
#include <QWidget>

namespace brisken::testing {

void CheckWindowAsShown(QWidget* window, const QString& name);

}  // namespace brisken::testing
