/*
 * Assembles what the windows and transfers need from ProcessState. The Deps functions hand over
 * pointers into the state, so it must outlive what is built from them; the Request functions
 * gather the hand-off values and page settings. A command must therefore write its hand-off values
 * before the request is built.
 */
#include "core/automation/window_requests.h"

#include "core/automation/io.h"
#include "core/media/photo_prep.h"

namespace brisken::automation {

config::SetupFormDeps SetupFormDepsOf(ProcessState& state) {
  return {state.env, state.ui, &state.settings};
}

config::SetupFormRequest SetupFormRequestOf(const ProcessState& state) {
  return {state.enable_mie, state.enable_workfile, kVersionText};
}

ems::EstimatePickerDeps EstimatePickerDepsOf(ProcessState& state) {
  return {state.env, state.ui, &state.settings, &state.lists};
}

ems::EstimatePickRequest EstimatePickRequestOf(const ProcessState& state) {
  ems::EstimatePickRequest r;
  r.auto_select = state.handoff.auto_select;
  r.claim_number = state.handoff.auto_select_claim;
  r.vin = state.handoff.auto_select_vin;
  r.current_policy_claim = state.current_policy_claim;
  r.enable_mie = state.enable_mie;
  return r;
}

media::MediaDeps MediaDepsOf(ProcessState& state) {
  // Takes the address of the settings record itself, where the form and the pickers get the whole
  // Settings object.
  return {state.env,          state.ui,     &state.settings.record(),
          &state.lists,       &state.media, state.session_folder,
          state.max_k_per_pdf};
}

media::PhotoPickerDeps PhotoPickerDepsOf(ProcessState& state) {
  // The callback holds state by reference and builds MediaDeps anew on each call. The session
  // folder, pick mode and VIN match are therefore those in force when a photo is attached, not
  // when the picker was built.
  return {state.env, state.ui, &state.settings,
          [&state](const std::string& source, std::string* error) {
            return media::AttachPhoto(MediaDepsOf(state), state.handoff.photo_pick_mode,
                                      state.handoff.vin_match, source, error);
          }};
}

media::PhotoPickRequest PhotoPickRequestOf(const ProcessState& state) {
  return {state.handoff.photo_pick_mode, state.handoff.vin_match};
}

transfer::TransferDeps TransferDepsOf(ProcessState& state) {
  return {state.env,  state.ui,        &state.settings,      state.lists,
          &state.ems, &state.transfer, state.session_folder, state.session_lock};
}

}  // namespace brisken::automation
