// Process-wide state of the EMS estimate subsystem: the fixed tables and the six long-lived table
// readers that the estimate operations share.
#pragma once

#include <memory>
#include <vector>

#include "core/ems/ems_file_types.h"
#include "core/ems/xbase.h"

namespace brisken::ems {

enum class SharedReader { kEnvelope, kAdmin1, kAdmin2, kVehicle, kTotals, kTaxTier };

struct EmsState {
  const std::vector<EmsFileType>& file_types = EmsFileTypes();
  const std::vector<AssignmentPart>& assignment_parts = AssignmentParts();

  // The shared reader of one kind of table, made on first use and kept for the process.
  clsXBASE& Reader(SharedReader which) {
    std::unique_ptr<clsXBASE>& slot = readers[static_cast<int>(which)];
    if (!slot) slot = std::make_unique<clsXBASE>();
    return *slot;
  }

  std::unique_ptr<clsXBASE> readers[6];
};

}  // namespace brisken::ems
