// The list of files that make up an estimate, built just before the upload sends it.
#pragma once

#include "core/ems/ems_state.h"
#include "core/estimate_summary.h"
#include "platform/env.h"

namespace brisken::ems {

// Rebuilds record's file list from its base name, system letter and MIE path: every member of
// the set (and the MIE file) that exists and is longer than zero bytes, in file-type order, under
// its name as it is on disk. Lets the user interface catch up after each type.
void BuildEstimateFileList(EmsState& state, platform::Env* env, EstimateSummary& record);

}  // namespace brisken::ems
