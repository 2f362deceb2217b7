// Making the HTTP poster available to a front end without a manual registration step.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace brisken::transfer {

// True when AsyncCtl can be created. When the user has no registration of the class at all, the
// library that sits next to the program (the build tree's httppost/ or an install's lib/) is
// registered first, as an installer would; an existing registration is always kept. What was done
// or went wrong is written to err, each line starting with program ("brisken-cli").
bool EnsurePoster(std::string_view program, std::ostream& err);

// How the user registers the poster's library by hand, for messages: "register it with: ...".
std::string PosterRegistrationHint();

}  // namespace brisken::transfer
