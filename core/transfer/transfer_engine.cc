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

TransferEngine::TransferEngine(ProcessState& state)
    : state_(state),
      command_(state.handoff.transfer_command),
      assignment_guid_(state.handoff.assignment_guid),
      estimate_guid_(state.handoff.estimate_guid),
      worker_guid_(state.handoff.worker_guid),
      worker_type_id_(state.handoff.worker_type_id) {
  caption_ = text::kDesignCaption;
  clsHTTP_ = std::make_unique<clsComm>(state.env, PosterFactory(state.transfer));
  clsHTTP_->ServerName = state.handoff.remote_server;
  clsHTTP_->Secure = state.secure;
  clsHTTP_->Progress = [this](int16_t p) { clsHTTP_Progress(p); };
  transmitter_ = std::make_unique<FileTransmitter>(state, *clsHTTP_);
  transmitter_->clsHTTP_Progress = [this](int16_t p) { clsHTTP_Progress(p); };
}

TransferEngine::~TransferEngine() = default;

void TransferEngine::RemoveObserver(EngineObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void TransferEngine::Notify(EngineChange change) {
  // A copy: an observer may remove itself while it hears the change.
  std::vector<EngineObserver*> observers = observers_;
  for (EngineObserver* o : observers) o->OnEngineChanged(change);
}

void TransferEngine::SetCaption(const std::string& caption) {
  caption_ = caption;
  Notify(EngineChange::kCaption);
}

void TransferEngine::SetMessage(const std::string& message) {
  message_ = message;
  Notify(EngineChange::kMessage);
}

void TransferEngine::SetCancelVisible(bool visible) {
  cancel_visible_ = visible;
  Notify(EngineChange::kCancelButton);
}

void TransferEngine::SetCancelLabelVisible(bool visible) {
  cancel_label_visible_ = visible;
  Notify(EngineChange::kCancelLabel);
}

void TransferEngine::Activate() {
  if (activated_ || closed_) return;
  activated_ = true;
  // The page may let go of the object that opened the window while the run pumps events.
  std::shared_ptr<TransferEngine> keep = shared_from_this();
  RunCommand();
  Pump();
  finished_ = true;
  clsHTTP_->Progress = nullptr;
  config::Pause(state_.env, 0.25f);
  Close();
}

void TransferEngine::CancelClicked() {
  cancel_requested_ = true;
  SetCancelLabelVisible(true);
  Pump();
}

bool TransferEngine::QueryClose() {
  if (finished_ || !activated_) return true;
  Notify(EngineChange::kCloseRefused);
  return false;
}

bool TransferEngine::RequestClose() {
  if (QueryClose()) Close();
  return closed_;
}

void TransferEngine::Close() {
  if (closed_) return;
  closed_ = true;
  Notify(EngineChange::kClosed);
  state_.ui->CloseWindow(text::kWindowName);
  if (state_.transfer.window.get() == this) state_.transfer.window.reset();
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
  if (command_ == TransferCommand::kRead) {
    start(text::kReadCaption);
    ok = DownloadAssignment();
  } else if (command_ == TransferCommand::kReadMie) {
    start(text::kReadMieCaption);
    ok = DownloadMIEFile();
  } else if (command_ == TransferCommand::kWrite) {
    start(text::kWriteCaption);
    ok = UploadCollectedInformation();
  } else {
    SetCaption(text::kInterfaceError);
    ok = false;
    Pump();
    ShowFailure(text::kInvalidCommand, text::kProgramError);
  }
  if (!ok) {
    command_ = TransferCommand::kError;
    state_.handoff.transfer_command = TransferCommand::kError;
  }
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
  bar_extent_ = std::max(bar_extent_, percent);
  Notify(EngineChange::kProgress);
  Pump();
}

void TransferEngine::clsHTTP_Progress(int16_t percent) {
  if (total_bytes_ == 0) return;
  DrawStatus(UploadBarPercent(transmitter_->BytesDone, transmitter_->CurrentTransferSize, percent,
                              total_bytes_));
}

MsgAnswer TransferEngine::Ask(const std::string& text, const char* title, MsgButtons buttons,
                              MsgIcon icon) {
  return state_.ui->ShowMessage({text, title, buttons, icon, false});
}

void TransferEngine::ShowFailure(const std::string& text, const char* title) {
  SetFailureDetail(text);
  Ask(text, title, MsgButtons::kOk, MsgIcon::kCritical);
}

void TransferEngine::SetFailureDetail(const std::string& text) {
  failure_detail_ = FailureDetail(text, clsHTTP_->ServerName);
}

// ---- Server readers ---------------------------------------------------------------------------

bool TransferEngine::Send(const char* page, const std::string& body, std::string* message) {
  clsHTTP_->PostPage = page;
  return clsHTTP_->SendData(body, message);
}

bool TransferEngine::ReadAssignment(std::string* message) {
  *message = text::kReadingAssignment;
  if (!Send(kReadAssignmentPage, ReadAssignmentBody(assignment_guid_), message)) return false;
  SetMessage(text::kConnected);
  Pump();
  const std::string& reply = clsHTTP_->Response;
  if (!ReadInfoSucceeded(reply, message)) return false;
  *message = text::kDisplayingStatus;
  claim_label_ = text::kClaimPrefix + FieldValue(reply, "ClaimNumber");
  policy_label_ = text::kPolicyPrefix + FieldValue(reply, "PolicyNumber");
  ins_co_label_ = text::kInsCoPrefix + FieldValue(reply, "CompanyName");
  claim_labels_visible_ = true;
  Notify(EngineChange::kClaimLabels);
  percent_ = 0;
  bar_extent_ = 0;
  progress_visible_ = true;
  Notify(EngineChange::kProgressCleared);
  *message = kOkMessage;
  return true;
}

bool TransferEngine::ReadExportFrom(const char* page, const std::string& body, std::string* data,
                                    std::string* message) {
  data->clear();
  if (!Send(page, body, message)) return false;
  return ReadExport(clsHTTP_->Response, page, data, message);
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
  *message = text::kReadingBasename;
  if (!Send(kReadAssignmentBasenamePage, ReadAssignmentBasenameBody(assignment_guid_), message)) {
    return "";
  }
  SetMessage(text::kConnected);
  Pump();
  if (!ReadInfoSucceeded(clsHTTP_->Response, message)) return "";
  *message = kOkMessage;
  return FieldValue(clsHTTP_->Response, "Basename");
}

bool TransferEngine::GetMIEBlob(const std::string& estimate_guid, std::string* data,
                                std::string* message) {
  return ReadExportFrom(kReadMIEPage, ReadMIEBody(estimate_guid), data, message);
}

}  // namespace brisken::transfer
