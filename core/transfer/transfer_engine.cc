/*
 * Runs one transfer command behind a window model. Activate takes the phase from loaded to
 * running, RunCommand picks the upload or download by the request's command, and after a pause
 * Close ends the window. The server readers post through Send and leave the reason in *message
 * when they fail. Values are stored first and then told to the notifier. Pump lets pending events
 * in, so Cancel, a close request or a second activation can arrive in the middle of a run; phase_
 * and cancel_requested_ keep those in order.
 */
#include "core/transfer/transfer_engine.h"

#include <algorithm>

#include "core/config/file_helpers.h"
#include "core/transfer/failure_detail.h"
#include "core/transfer/protocol.h"
#include "core/transfer/reply_reader.h"
#include "core/transfer/transfer_texts.h"
#include "core/transfer/upload_progress.h"

namespace brisken::transfer {

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

// deps.transfer must be set, since it is dereferenced here. clsHTTP_ is made before transmitter_,
// which works on it; both progress callbacks capture this and end in the same handler.
TransferEngine::TransferEngine(TransferRequest request, TransferDeps deps)
    : request_(std::move(request)), deps_(std::move(deps)) {
  caption_ = text::kDesignCaption;
  clsHTTP_ = std::make_unique<clsComm>([this] { Pump(); }, PosterFactory(*deps_.transfer));
  clsHTTP_->ServerName = request_.server;
  clsHTTP_->Secure = request_.secure;
  clsHTTP_->Progress = [this](int16_t p) { clsHTTP_Progress(p); };
  transmitter_ =
      std::make_unique<FileTransmitter>(*clsHTTP_, deps_.session_folder, request_.chunk_files);
  transmitter_->clsHTTP_Progress = [this](int16_t p) { clsHTTP_Progress(p); };
}

TransferEngine::~TransferEngine() = default;

void TransferEngine::SetCaption(const std::string& caption) {
  caption_ = caption;
  notifier_.ValueChanged(kCaptionValue);
}

void TransferEngine::SetMessage(const std::string& message) {
  message_ = message;
  notifier_.ValueChanged(kMessageValue);
}

void TransferEngine::SetCancelVisible(bool visible) {
  cancel_visible_ = visible;
  notifier_.ValueChanged(kCancelValue);
}

void TransferEngine::SetCancelLabelVisible(bool visible) {
  cancel_label_visible_ = visible;
  notifier_.ValueChanged(kCancelLabelValue);
}

void TransferEngine::Activate() {
  // An activation that arrives through a pump during the run finds another phase and returns, so
  // it does not start the command twice.
  if (phase_ != Phase::kLoaded) return;
  phase_ = Phase::kRunning;
  // The page may let go of the object that opened the window while the run pumps events.
  std::shared_ptr<TransferEngine> keep = shared_from_this();
  RunCommand();
  Pump();
  // From here QueryClose agrees to a close, so the window may already be closed while Pause pumps;
  // the Close below then returns at once.
  phase_ = Phase::kFinished;
  clsHTTP_->Progress = nullptr;
  deps_.session_lock.reset();  // the run no longer needs the session folder
  Pause(deps_.transfer->close_pause_seconds);
  Close();
}

// Stops nothing itself: the flag is read through CancelRequested, and RunCommand clears it at its
// start.
void TransferEngine::CancelClicked() {
  cancel_requested_ = true;
  SetCancelLabelVisible(true);
  Pump();
}

bool TransferEngine::QueryClose() {
  if (phase_ != Phase::kRunning) return true;
  notifier_.ValueChanged(kCloseRefusedValue);
  return false;
}

bool TransferEngine::RequestClose() {
  if (QueryClose()) Close();
  return phase_ == Phase::kClosed;
}

void TransferEngine::Close() {
  if (phase_ == Phase::kClosed) return;
  // Set before the view is told, so a close request coming back from the notification or from
  // CloseWindow does not run these steps twice.
  phase_ = Phase::kClosed;
  deps_.session_lock.reset();
  notifier_.ValueChanged(kClosedValue);
  deps_.ui->CloseWindow(text::kWindowName);
  // Lets go of the transfer state's window only if it is still this one, so a newer window stays.
  if (deps_.transfer->window.get() == this) deps_.transfer->window.reset();
}

bool TransferEngine::RunCommand() {
  cancel_requested_ = false;
  SetCancelLabelVisible(false);
  bool ok = true;
  auto start = [&](const char* caption) {
    SetCaption(caption);
    if (CurrentStatus) CurrentStatus(text::kBusy, caption_);
    Pump();
  };
  if (request_.command == TransferCommand::kRead) {
    start(text::kReadCaption);
    ok = DownloadAssignment();
  } else if (request_.command == TransferCommand::kReadMie) {
    start(text::kReadMieCaption);
    ok = DownloadMIEFile();
  } else if (request_.command == TransferCommand::kWrite) {
    start(text::kWriteCaption);
    ok = UploadCollectedInformation();
  } else {
    // An unknown command sends no BUSY event, but the ERROR event below still follows.
    SetCaption(text::kInterfaceError);
    ok = false;
    Pump();
    ShowFailure(text::kInvalidCommand, text::kProgramError);
  }
  // From here transfer_command() reports kError, and request_ no longer tells which command ran.
  if (!ok) request_.command = TransferCommand::kError;
  if (CurrentStatus) {
    if (ok) {
      CurrentStatus(text::kComplete, text::kNoErrors);
    } else {
      CurrentStatus(text::kError, text::kErrorOccurred);
    }
  }
  SetCancelVisible(false);
  return ok;
}

void TransferEngine::DrawStatus(int16_t percent) {
  percent_ = percent;
  // A drop from 60 to 40 sets percent() to 40 and leaves bar_extent() at 60.
  bar_extent_ = std::max(bar_extent_, percent);
  notifier_.ValueChanged(kPercentValue);
  Pump();
}

void TransferEngine::clsHTTP_Progress(int16_t percent) {
  // With no upload total there is no share to compute, so progress reported by other requests
  // leaves the bar as it is.
  if (total_bytes_ == 0) return;
  DrawStatus(UploadBarPercent(transmitter_->BytesDone, transmitter_->CurrentTransferSize, percent,
                              total_bytes_));
}

void TransferEngine::Pause(float seconds) {
  config::Pause(deps_.env, seconds, [this] { Pump(); });
}

MsgAnswer TransferEngine::Ask(const std::string& text, const char* title, MsgButtons buttons,
                              MsgIcon icon) {
  return deps_.ui->ShowMessage({text, title, buttons, icon, false});
}

void TransferEngine::ShowFailure(const std::string& text, const char* title) {
  // Stored before the box opens, so failure_detail() is already filled while the box is up.
  SetFailureDetail(text);
  Ask(text, title, MsgButtons::kOk, MsgIcon::kCritical);
}

void TransferEngine::SetFailureDetail(const std::string& text) {
  failure_detail_ = FailureDetail(text, clsHTTP_->ServerName);
}

// ---- Server readers ---------------------------------------------------------------------------

clsComm::Reply TransferEngine::Send(const char* page, const std::string& body) {
  return clsHTTP_->Request(page, body);
}

bool TransferEngine::ReadAssignment(std::string* message) {
  const clsComm::Reply sent =
      Send(kReadAssignmentPage, ReadAssignmentBody(request_.assignment_guid));
  if (!sent.ok) {
    *message = sent.message;
    return false;
  }
  SetMessage(text::kConnected);
  Pump();
  const std::string& reply = sent.body;
  if (!ReadInfoSucceeded(reply, message)) return false;
  *message = text::kDisplayingStatus;
  {
    // The claim shows with an empty bar: nothing runs between the two.
    ModelNotifier::Change change(notifier_);
    // A field the reply lacks leaves its prefix alone on the label.
    claim_label_ = text::kClaimPrefix + FieldValue(reply, "ClaimNumber");
    policy_label_ = text::kPolicyPrefix + FieldValue(reply, "PolicyNumber");
    ins_co_label_ = text::kInsCoPrefix + FieldValue(reply, "CompanyName");
    claim_labels_visible_ = true;
    notifier_.ValueChanged(kClaimLabelsValue);
    // Reset directly, because DrawStatus(0) would keep the old bar_extent_ as the larger value.
    percent_ = 0;
    bar_extent_ = 0;
    progress_visible_ = true;
    notifier_.ValueChanged(kBarShownValue);
  }
  *message = kOkMessage;
  return true;
}

bool TransferEngine::ReadExportFrom(const char* page, const std::string& body, std::string* data,
                                    std::string* message) {
  // Cleared before the post, so a failed request leaves no bytes from an earlier call. page then
  // serves twice: it addresses the post and selects the wording of ReadExport's messages.
  data->clear();
  const clsComm::Reply sent = Send(page, body);
  if (!sent.ok) {
    *message = sent.message;
    return false;
  }
  return ReadExport(sent.body, page, data, message);
}

bool TransferEngine::GetEMSAssignmentBlob(const std::string& assignment_guid,
                                          const std::string& field, std::string* data,
                                          std::string* message) {
  return ReadExportFrom(kReadAssignmentExportPage, ReadAssignmentExportBody(assignment_guid, field),
                        data, message);
}

bool TransferEngine::GetAssignmentEMS(const std::string& assignment_guid, const std::string& part,
                                      std::string* data, std::string* message) {
  return ReadExportFrom(kReadAssignmentEMSPage, ReadAssignmentEMSBody(assignment_guid, part), data,
                        message);
}

std::string TransferEngine::ReadAssignmentBasename(std::string* message) {
  const clsComm::Reply sent =
      Send(kReadAssignmentBasenamePage, ReadAssignmentBasenameBody(request_.assignment_guid));
  if (!sent.ok) {
    *message = sent.message;
    return "";
  }
  SetMessage(text::kConnected);
  Pump();
  if (!ReadInfoSucceeded(sent.body, message)) return "";
  *message = kOkMessage;
  // A successful reply without a Basename also gives "", but with kOkMessage in *message; that is
  // what tells it from a failure.
  return FieldValue(sent.body, "Basename");
}

bool TransferEngine::GetMIEBlob(const std::string& estimate_guid, std::string* data,
                                std::string* message) {
  return ReadExportFrom(kReadMIEPage, ReadMIEBody(estimate_guid), data, message);
}

}  // namespace brisken::transfer
