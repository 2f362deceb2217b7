// The poster these tests post through: Pellam.dll's AsyncCtl created through COM and given to the
// transfer engine with pellam.h's interface (texts as 8-bit bytes, each the character of the same
// value). Brisken.exe gets its own from the core's factory once that creates AsyncCtl through COM.
#pragma once

#include "core/transfer/async_ctl_factory.h"

namespace brisken::testing {

class ComPosterFactory : public transfer::AsyncCtlFactory {
 public:
  pellam::IAsyncCtl* Create(std::string* message) override;
};

}  // namespace brisken::testing
