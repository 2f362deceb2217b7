// The confirmation "Attach This Estimate?" (frmAutoAtt): the estimate the picker found for the
// page, with OK and Cancel. Only OK accepts; Cancel, Escape and the close box decline.
#pragma once

#include "platform/win32/windows_api.h"  // first: see there

#include "core/ems/estimate_picker.h"

namespace brisken::windows {

// Shows the offer modally over owner and returns true for OK. While it is up, *shown holds the
// dialog (nullptr again afterwards). Closing owner declines it.
bool AskAutoAttach(HWND owner, const ems::AutoAttachOffer& offer, HWND* shown);

}  // namespace brisken::windows
