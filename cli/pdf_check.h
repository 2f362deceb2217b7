// Whether a file given as a document is a PDF, judged by its header as PDF readers judge it.
#pragma once

#include <string>

namespace brisken::cli {

// True for a regular file whose first kilobyte holds "%PDF-".
bool LooksLikePdf(const std::string& path);

}  // namespace brisken::cli
