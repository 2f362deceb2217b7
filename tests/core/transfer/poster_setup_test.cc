#include "core/transfer/poster_setup.h"

#include <gtest/gtest.h>

namespace brisken::transfer {
namespace {

// What a user is told to type when the poster cannot be created names this system's own tool and
// library file.
TEST(PosterSetupTest, TheRegistrationHintNamesThisSystemsToolAndLibrary) {
#ifdef _WIN32
  EXPECT_EQ(PosterRegistrationHint(), "register it with: regsvr32 PATH\\Pellam.dll");
#else
  EXPECT_EQ(PosterRegistrationHint(), "register it with: pellam-regsvr PATH/libpellam.so");
#endif
}

}  // namespace
}  // namespace brisken::transfer
