// Making the HTTP poster available to the command line without a manual registration step.
#pragma once

#include <iosfwd>

namespace brisken::cli {

// True when AsyncCtl can be created. When the user has no registration of the class at all, the
// library that sits next to the program (the build tree's httppost/ or an install's lib/) is
// registered first, as an installer would; an existing registration is always kept.
bool EnsurePoster(std::ostream& err);

}  // namespace brisken::cli
