// A push button as the program's windows name theirs: the control name as object name (what tests
// and accessibility tools find it by) and the caption with its "&" mnemonic.
#pragma once

#include <QPushButton>

namespace brisken::desktop {

QPushButton* NamedButton(const char* name, const char* caption, QWidget* parent);

}  // namespace brisken::desktop
