/*
 * Decodes the program's byte strings to UTF-8 on the way into QString; the way back yields UTF-8,
 * never Windows-1252.
 */
#include "desktop/qt_text.h"

#include "platform/text_encoding.h"

namespace brisken::desktop {

QString ShowText(std::string_view bytes) {
  return QString::fromStdString(platform::FileNameToUtf8(bytes));
}

QString ShowTableText(std::string_view bytes) {
  return QString::fromStdString(platform::Windows1252ToUtf8(bytes));
}

std::string ToBytes(const QString& text) { return text.toStdString(); }

}  // namespace brisken::desktop
