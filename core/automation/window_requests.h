// What each window's model takes from the process: the parts of ProcessState it works with, and
// the hand-off values of the command that opened it. A front end builds its models through these.
#pragma once

#include "core/automation/process_state.h"
#include "core/config/setup_form.h"
#include "core/ems/estimate_picker.h"
#include "core/media/media_deps.h"
#include "core/media/photo_picker.h"
#include "core/transfer/transfer_request.h"

namespace brisken::automation {

config::SetupFormDeps SetupFormDepsOf(ProcessState& state);
config::SetupFormRequest SetupFormRequestOf(const ProcessState& state);

ems::EstimatePickerDeps EstimatePickerDepsOf(ProcessState& state);
ems::EstimatePickRequest EstimatePickRequestOf(const ProcessState& state);

// Photo preparation, print capture and file attachment work on the process's session folder, item
// lists and media state.
media::MediaDeps MediaDepsOf(ProcessState& state);

// Photos attach through AttachPhoto into the process's session folder and "Photos" list.
media::PhotoPickerDeps PhotoPickerDepsOf(ProcessState& state);
media::PhotoPickRequest PhotoPickRequestOf(const ProcessState& state);

// A transfer runs in the session folder it starts in and keeps it to its end.
transfer::TransferDeps TransferDepsOf(ProcessState& state);

}  // namespace brisken::automation
