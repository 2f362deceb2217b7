// Process-wide state of the EMS estimate subsystem.
#pragma once

namespace brisken::ems {

struct EmsState {};

}  // namespace brisken::ems
