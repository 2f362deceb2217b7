// --json output. Table text is 8-bit Windows text and file names are bytes; both are decoded to
// UTF-8 here, at the edge, so a name such as "MÜLLER" in a table never stops the output.
#pragma once

#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/text_encoding.h"

namespace brisken::cli {

using nlohmann::ordered_json;

// Text read from an EMS table or a server reply.
inline std::string TableText(const std::string& text) { return platform::Windows1252ToUtf8(text); }
// A path, file name or command-line argument.
inline std::string NameText(const std::string& name) { return platform::FileNameToUtf8(name); }

// Writes j indented and newline-terminated. Text that is still not UTF-8 is replaced, never fatal.
void PrintJson(std::ostream& out, const ordered_json& j);

}  // namespace brisken::cli
