// The download roads of the transfer window: an assignment into the delivery locations through the
// assignment writer, and a MIE file into the MIE delivery folder.
#include "core/ems/assignment_writer.h"
#include "core/ems/format_chooser.h"
#include "core/ems/mie_files.h"
#include "core/transfer/transfer_engine.h"
#include "core/transfer/transfer_texts.h"

namespace brisken::transfer {

using platform::MsgButtons;
using platform::MsgIcon;

// A single delivery target is used as it stands, while several need a choice first. The assignment
// and its envelope are read only after that, so a user who chooses nothing starts no reading.
bool TransferEngine::DownloadAssignment() {
  total_bytes_ = 0;
  std::string selection;
  const int count = deps_.settings->GetDeliveryTargets(&selection);
  if (count == 0) {
    ShowFailure(text::kNoDestinations, text::kCannotTransferAssignment);
    return false;
  }
  if (count > 1) {
    ems::FormatChooser chooser(deps_.settings->record(), selection);
    if (deps_.transfer->format_chooser != nullptr)
      deps_.transfer->format_chooser->ShowModal(chooser);
    // A chooser that was not closed, or that had no front end to show it, counts as cancelled.
    if (!chooser.closed()) chooser.Cancel();
    selection = chooser.selection();
    if (selection.empty()) {
      SetFailureDetail(text::kNoLocationChosen);
      return false;
    }
  }
  std::string message;
  bool ok = false;
  DrawStatus(2);
  if (ReadAssignment(&message)) {
    DrawStatus(4);
    std::string envelope;
    if (GetEMSAssignmentBlob(request_.assignment_guid, text::kEnvelopeExport, &envelope,
                             &message)) {
      DrawStatus(5);
      // The read can succeed and still bring no data; that case stops here with its own text,
      // before the writer is built.
      if (envelope.empty()) {
        ShowFailure(text::kNoEmsData, text::kCannotTransferAssignment);
        return false;
      }
      // The flag is cleared before the button appears and events run, so an old request does not
      // carry over and one raised during Pump is kept.
      cancel_requested_ = false;
      SetCancelVisible(true);
      Pump();
      ems::AssignmentWriter writer(deps_.env, *deps_.ems, deps_.settings->record(), selection,
                                   deps_.session_folder, request_.assignment_guid, *this);
      ok = writer.WriteAssignment(&message);
      // Taken whether or not WriteAssignment succeeded, so the writer's list is kept after a
      // failure too.
      delivered_ = writer.written();
    }
  }
  if (!ok) ShowFailure(message, text::kTransferNotComplete);
  return ok;
}

bool TransferEngine::DownloadMIEFile() {
  std::string message, data;
  DrawStatus(10);
  if (GetMIEBlob(request_.estimate_guid, &data, &message)) {
    DrawStatus(50);
    if (data.empty()) {
      ShowFailure(text::kNoMieData, text::kCannotDownload);
      return false;
    }
    cancel_requested_ = false;
    SetCancelVisible(true);
    Pump();
    std::string path;
    if (ems::SaveMIEFile(deps_.env, deps_.settings->record().mie_delivery, data, &path, &message)) {
      // Adds to delivered_, where DownloadAssignment replaces the whole list.
      delivered_.push_back(path);
      DrawStatus(99);
      return true;
    }
  }
  // Reached when the read or the save failed; both report through the same message.
  ShowFailure(message, text::kTransferNotComplete);
  return false;
}

}  // namespace brisken::transfer
