/*
 * Makes a push button under the given parent, with its caption passed through ShowText and its
 * name set.
 */
#include "desktop/named_button.h"

#include "desktop/qt_text.h"

namespace brisken::desktop {

QPushButton* NamedButton(const char* name, const char* caption, QWidget* parent) {
  auto* button = new QPushButton(ShowText(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

}  // namespace brisken::desktop
