/*
 * Splits a body into key and value pairs at each TAB, finds values among them, and builds replies
 * in that same form.
 */
#include "server/fields.h"

#include <algorithm>

namespace dataup {

std::vector<Field> SplitFields(const std::string& body, std::string* rest) {
  std::vector<Field> fields;
  size_t start = 0;
  while (true) {
    size_t tab = body.find('\t', start);
    if (tab == std::string::npos) break;
    std::string text = body.substr(start, tab - start);
    size_t colon = text.find(':');
    // With the colon first, the whole text is kept as value: ":x" gives {"", ":x"}, while "a:b:c"
    // gives {"a", "b:c"}.
    if (colon == std::string::npos || colon == 0) {
      fields.emplace_back("", text);
    } else {
      fields.emplace_back(text.substr(0, colon), text.substr(colon + 1));
    }
    start = tab + 1;
  }
  if (rest != nullptr) *rest = body.substr(start);
  return fields;
}

std::optional<std::string> FindValue(const std::vector<Field>& fields, const std::string& key) {
  for (const Field& f : fields) {
    if (f.first == key) return f.second;
  }
  return std::nullopt;
}

std::optional<long long> ParseCount(const std::string& text) {
  // Eighteen digits stay below 2^63, about 9.2e18, so stoll cannot overflow.
  if (text.empty() || text.size() > 18) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stoll(text);
}

Reply& Reply::Add(const std::string& key, const std::string& value) {
  std::string clean = value;
  std::replace(clean.begin(), clean.end(), '\t', ' ');
  body_ += key + ":" + clean + "\t";
  return *this;
}

Reply& Reply::AddExport(const std::string& bytes) {
  // The bytes go out unchanged and may hold TABs, so a reader needs this count to find their end.
  body_ += "ExportSize:" + std::to_string(bytes.size()) + "\t";
  body_ += "Export:" + bytes + "\t";
  return *this;
}

}  // namespace dataup
