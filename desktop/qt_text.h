// Where the program's byte strings meet Qt's Unicode text. Table text is Windows-1252; file names,
// messages and captions are bytes that are UTF-8 when they can be. Neither conversion fails.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace brisken::desktop {

// A file name, message or caption for display.
QString ShowText(std::string_view bytes);
// Text read from an estimate's tables.
QString ShowTableText(std::string_view bytes);
// What the user typed or chose, as the bytes the program works with.
std::string ToBytes(const QString& text);

}  // namespace brisken::desktop
