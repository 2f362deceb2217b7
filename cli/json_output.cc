/*
 * Serialises JSON with a two-space indent, swapping invalid UTF-8 for U+FFFD instead of throwing.
 */
#include "cli/json_output.h"

#include <ostream>

namespace brisken::cli {

void PrintJson(std::ostream& out, const ordered_json& j) {
  out << j.dump(2, ' ', false, ordered_json::error_handler_t::replace) << "\n";
}

}  // namespace brisken::cli
