// The upload road of the transfer window: confirm the assignment, turn the item lists into steps,
// and run them in one server transaction with the silent retry, the resume question and cancel
// between steps.
#include <string>

#include "core/config/file_helpers.h"
#include "core/ems/estimate_files.h"
#include "core/transfer/protocol.h"
#include "core/transfer/reply_reader.h"
#include "core/transfer/transfer_engine.h"
#include "core/transfer/transfer_texts.h"
#include "platform/fs.h"

namespace brisken::transfer {

using automation::ListKind;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// A local file name as it may travel in a request field: a TAB would end the field early and any
// other control character has no place in a name, so each becomes "_".
std::string FieldSafeName(std::string name) {
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '_';
  }
  return name;
}

}  // namespace

bool TransferEngine::UploadCollectedInformation() {
  total_bytes_ = 0;
  transmitter_->BytesDone = 0;
  transmitter_->CurrentTransferSize = 0;
  std::string message;
  if (!ReadAssignment(&message)) {
    ShowFailure(message, text::kErrorEncountered);
    return false;
  }
  message = text::kAccumulating;
  DrawStatus(2);
  std::string reason;
  if (!AccumulateUploadSteps(&reason)) {
    ShowFailure(message + text::kCrLf + text::kCrLf + text::kErrorPrefix + reason + text::kCrLf,
                text::kErrorEncountered);
    return false;
  }
  DrawStatus(3);
  cancel_requested_ = false;
  SetCancelVisible(true);
  Pump();

  const int count = StepCount();
  int failures = 0;
  for (int i = 1; i <= count; ++i) {
    SetMessage(text::kUploadingStep + std::to_string(i) + text::kOf + std::to_string(count));
    Pump();
    int step_failures = 0;
    for (;;) {
      std::string report;
      if (PerformUploadStep(i - 1, &report)) break;
      if (++step_failures < 2) continue;
      message = std::string(text::kUploadingInformation) + text::kCrLf + text::kCrLf + report +
                text::kCrLf;
      ++failures;
      const std::string question = message + text::kFailureNumber + std::to_string(failures) +
                                   text::kCrLf + text::kResumeQuestion;
      if (Ask(question, text::kFailureTitle, MsgButtons::kYesNo, MsgIcon::kNone) !=
          MsgAnswer::kYes) {
        SetFailureDetail(report);
        return false;
      }
    }
    Pump();
    if (cancel_requested_ && i != count) {
      if (Ask(text::kAreYouSure, text::kCancelUpload, MsgButtons::kYesNo, MsgIcon::kNone) ==
          MsgAnswer::kYes) {
        SetFailureDetail(text::kCancelledByUser);
        return false;
      }
      cancel_requested_ = false;
      SetCancelLabelVisible(false);
    }
  }
  return true;
}

bool TransferEngine::AccumulateUploadSteps(std::string* message) {
  steps_.clear();
  steps_.push_back({UploadStep::kBegin, "", 1});
  const automation::ItemLists& lists = state_.lists;
  const std::pair<ListKind, UploadStep::Kind> kFileLists[] = {
      {ListKind::kPrintDocs, UploadStep::kPrintDocument},
      {ListKind::kPhotos, UploadStep::kImage},
      {ListKind::kFiles, UploadStep::kFileAttachment}};
  for (const auto& [list, kind] : kFileLists) {
    for (int n = 1; n <= lists.Count(list); ++n) {
      const auto& entry = lists.Entry(list, n);
      const std::optional<int64_t> size = platform::FileSizeOf(entry.path);
      if (!size) {
        *message = "Cannot read the length of " + entry.path + ": the file is missing";
        return false;
      }
      UploadStep step{kind, entry.path, *size, n, entry.caption};
      steps_.push_back(std::move(step));
      Pump();
    }
  }
  for (int n = 1; n <= lists.Count(ListKind::kEstimates); ++n) {
    ems::EstimateSummary estimate = lists.Estimate(n);
    ems::BuildEstimateFileList(state_.ems, state_.env, estimate);
    UploadStep step(UploadStep::kEstimate, estimate.envelope_path, estimate.total_size, n);
    step.estimate = std::move(estimate);
    steps_.push_back(std::move(step));
    Pump();
  }
  steps_.push_back({UploadStep::kCommit, "", 1});
  total_bytes_ = 0;
  for (const UploadStep& step : steps_) total_bytes_ += step.size;
  *message = kOkMessage;
  return true;
}

UploadContext TransferEngine::Context() const {
  return {assignment_guid_, transaction_guid_, worker_guid_, worker_type_id_};
}

bool TransferEngine::SendItemFile(const TransmitSource& source, const std::string& remote_name,
                                  bool extra_line, std::string* location, std::string* detail) {
  std::string message;
  if (transmitter_->TransmitFile(remote_name, source, &message, location, transaction_guid_)) {
    return true;
  }
  *detail = text::kErrorPrefix + message + (extra_line ? text::kCrLf : "");
  return false;
}

bool TransferEngine::Describe(const char* page, const std::string& body, std::string* detail) {
  return Send(page, body, detail) && UploadSucceeded(clsHTTP_->Response, detail);
}

bool TransferEngine::PerformUploadStep(int s, std::string* report) {
  const UploadStep& step = steps_[static_cast<size_t>(s)];
  std::string action = text::kSetup;
  *report = kOkMessage;
  if (step.size <= 0) return true;  // an empty file is skipped
  std::string detail, location;
  bool ok = true;
  std::string guid;
  if (step.kind != UploadStep::kBegin && step.kind != UploadStep::kCommit) {
    guid = config::NewGuidText(state_.env);
    if (guid.empty()) {
      *report = text::kActionPrefix + action + text::kCrLf + text::kErrorPrefix +
                "no new identifier could be made";
      return false;
    }
  }
  switch (step.kind) {
    case UploadStep::kBegin:
      action = text::kBeginTransaction;
      ok = Describe(kBeginAttachmentTransactionPage, BeginAttachmentTransactionBody(), &detail);
      if (ok) {
        transaction_guid_ = FieldValue(clsHTTP_->Response, "TransactionGUID");
        transmitter_->BytesDone += step.size;
        DrawStatus(5);
      }
      break;
    case UploadStep::kImage:
      action = text::kUploadingImage;
      ok = SendItemFile({step.path, step.size}, guid + ".JPG", true, &location, &detail) &&
           Describe(kInsertImagePage,
                    InsertImageBody(guid, Context(), step.caption, step.size, location), &detail);
      break;
    case UploadStep::kFileAttachment: {
      action = text::kUploadingFileAttachment;
      const std::string name = FieldSafeName(config::FileNameOf(step.path));
      ok = SendItemFile({step.path, step.size}, guid + name, false, &location, &detail) &&
           Describe(
               kInsertFileAttachmentPage,
               InsertFileAttachmentBody(guid, Context(), step.caption, name, step.size, location),
               &detail);
      break;
    }
    case UploadStep::kPrintDocument:
      action = text::kUploadingPrintDocument;
      ok = SendItemFile({step.path, step.size}, guid + ".PDF", true, &location, &detail) &&
           Describe(kInsertPrintDocumentPage,
                    InsertPrintDocumentBody(guid, Context(), step.caption, step.size, location),
                    &detail);
      break;
    case UploadStep::kEstimate: {
      action = text::kUploadingEstimate;
      const ems::EstimateSummary& e = step.estimate;
      std::vector<std::pair<std::string, std::string>> files;
      for (const ems::EstimateFile& file : e.files) {
        const std::string& table = state_.ems.file_types[static_cast<size_t>(file.type)].table_name;
        ok = SendItemFile({file.path, file.size}, guid + "_" + table, false, &location, &detail);
        if (!ok) break;
        files.emplace_back(table, location);
      }
      const EstimatePreparse preparse{e.vehicle,      e.claim_number,      e.insured,
                                      e.estimate_id,  e.supplement_number, e.policy_number,
                                      e.system_letter};
      ok = ok &&
           Describe(kInsertEMSEstimatePage,
                    InsertEMSEstimateBody(guid, step.size, Context(), preparse, files), &detail);
      break;
    }
    case UploadStep::kCommit:
      action = text::kCommitting;
      ok = Describe(kCommitAttachmentTransactionPage,
                    CommitAttachmentTransactionBody(transaction_guid_), &detail);
      if (ok) {
        transmitter_->BytesDone += step.size;
        DrawStatus(100);
      }
      break;
  }
  if (!ok) *report = text::kActionPrefix + action + text::kCrLf + detail + text::kCrLf;
  return ok;
}

}  // namespace brisken::transfer
