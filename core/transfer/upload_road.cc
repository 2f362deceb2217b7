// The upload road of the transfer window: confirm the assignment, turn the item lists into steps,
// and run them in one server transaction with the silent retry, the resume question and cancel
// between steps.
#include <algorithm>
#include <optional>
#include <string>

#include "core/config/file_helpers.h"
#include "core/ems/estimate_files.h"
#include "core/ems/estimate_reader.h"
#include "core/transfer/protocol.h"
#include "core/transfer/reply_reader.h"
#include "core/transfer/transfer_engine.h"
#include "core/transfer/transfer_texts.h"
#include "platform/file_probe.h"
#include "platform/fs.h"

namespace brisken::transfer {

using automation::ListKind;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// A Commit is the one request the server answers the same however often it comes, so a reply lost
// on the way is asked for again this often before the step counts as failed.
constexpr int kCommitAttempts = 3;
// The wait before an unattended run's next round doubles from one second up to this.
constexpr int kMaxRetryWaitSeconds = 30;

}  // namespace

// Runs the upload in three phases, each of which needs the one before: confirm the assignment,
// list the steps with their sizes, then send them. The first two show their own failure box here,
// while RunUploadSteps deals with its failures itself. The byte counters go back to zero first,
// because the bar is worked out from them and would otherwise start where an earlier run stopped.
bool TransferEngine::UploadCollectedInformation() {
  total_bytes_ = 0;
  transmitter_->BytesDone = 0;
  transmitter_->CurrentTransferSize = 0;
  std::string message;
  if (!ReadAssignment(&message)) {
    ShowFailure(message, text::kErrorEncountered);
    return false;
  }
  // The variable held whatever ReadAssignment reported; from here it names the phase that a
  // failure box would head.
  message = text::kAccumulating;
  DrawStatus(2);
  std::string reason;
  if (!AccumulateUploadSteps(&reason)) {
    ShowFailure(message + text::kCrLf + text::kCrLf + text::kErrorPrefix + reason + text::kCrLf,
                text::kErrorEncountered);
    return false;
  }
  DrawStatus(3);
  // Cleared before the cancel control appears, so that only a request made during the sending
  // counts. The flag is first looked at after a step has finished.
  cancel_requested_ = false;
  SetCancelVisible(true);
  Pump();
  return RunUploadSteps();
}

// Sends the steps in order and stays on one until it succeeds or the run ends. A step's first
// failure is repeated without a word; each later failure of that step is reported, and going on
// needs a Yes. With a limit of 2, a step that keeps failing is tried four times: silently again,
// after 1 s, after 2 s, and then failure 3 exceeds the limit. False leaves the reason in the
// failure detail.
bool TransferEngine::RunUploadSteps() {
  const std::optional<int> limit = deps_.transfer->unattended_resumes;
  const int count = StepCount();
  // Counts reported failures over the whole run, so the resume limit and the growing waits are
  // shared by all steps. The silent retry is counted per step and does not add to it.
  int failures = 0;
  for (int i = 1; i <= count; ++i) {
    const std::string step_message =
        text::kUploadingStep + std::to_string(i) + text::kOf + std::to_string(count);
    SetMessage(step_message);
    Pump();
    int step_failures = 0;
    for (;;) {
      std::string report;
      if (PerformUploadStep(i - 1, &report)) break;
      if (++step_failures < 2) continue;
      const std::string message = std::string(text::kUploadingInformation) + text::kCrLf +
                                  text::kCrLf + report + text::kCrLf + text::kFailureNumber +
                                  std::to_string(++failures) + text::kCrLf;
      if (limit && failures > *limit) {
        ShowFailure(message + text::kNoRetriesLeft, text::kFailureTitle);
        SetFailureDetail(report);
        return false;
      }
      // An unattended run passes through this question too, so its prepared answer must be Yes for
      // the resumes allowed by the limit to take place.
      if (Ask(message + text::kResumeQuestion, text::kFailureTitle, MsgButtons::kYesNo,
              MsgIcon::kNone) != MsgAnswer::kYes) {
        SetFailureDetail(report);
        return false;
      }
      if (limit) {
        WaitBeforeRetry(failures);
        SetMessage(step_message);
      }
    }
    Pump();
    // Cancel is honoured between steps only, never inside one. After the last step it is ignored,
    // because the commit has then succeeded and nothing is left to call off.
    if (cancel_requested_ && i != count) {
      if (Ask(text::kAreYouSure, text::kCancelUpload, MsgButtons::kYesNo, MsgIcon::kNone) ==
          MsgAnswer::kYes) {
        SetFailureDetail(text::kCancelledByUser);
        return false;
      }
      // The answer was No: the request is dropped, or the same question would come back after the
      // next step.
      cancel_requested_ = false;
      SetCancelLabelVisible(false);
    }
  }
  return true;
}

// Waits before the next round, counted from 1: rounds 1 to 5 give 1, 2, 4, 8 and 16 seconds, later
// ones 30. The test for round > 5 also keeps the shift from growing past the width of an int; a
// round below 1 would make the shift count negative.
void TransferEngine::WaitBeforeRetry(int round) {
  const int seconds =
      round > 5 ? kMaxRetryWaitSeconds : std::min(kMaxRetryWaitSeconds, 1 << (round - 1));
  SetMessage(text::kWaitingPrefix + std::to_string(seconds) + text::kWaitingSuffix);
  Pause(static_cast<float>(seconds));
}

// Builds the step list in sending order: begin, print documents, photos, files, estimates, commit.
// Sizes are taken now so that the total is known before the first byte goes. One file whose size
// cannot be read fails the whole list, before a transaction is opened.
bool TransferEngine::AccumulateUploadSteps(std::string* message) {
  steps_.clear();
  // Begin and commit carry a size of 1 although they send no file: a size of 0 would make
  // PerformUploadStep skip them. Two photos of 300 and 500 bytes thus give a total of 802.
  steps_.push_back({UploadStep::kBegin, "", 1});
  const automation::ItemLists& lists = deps_.lists;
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
    // Has to run before the step is made, which takes its path and size from the estimate.
    ems::BuildEstimateFileList(*deps_.ems, deps_.env, estimate);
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

// Gathers the identifiers that go with each described item. The transaction's is known only after
// the begin step has succeeded, so this is called from the item steps and not before.
UploadContext TransferEngine::Context() const {
  return {request_.assignment_guid, transaction_guid_, request_.worker_guid,
          request_.worker_type_id};
}

// Sends one file under remote_name within the current transaction. On success location and sent
// serve the describing request that follows; on failure detail gets the error text, with one more
// line break if extra_line is set.
bool TransferEngine::SendItemFile(const TransmitSource& source, const std::string& remote_name,
                                  bool extra_line, std::string* location, std::string* detail,
                                  int64_t* sent) {
  std::string message;
  if (transmitter_->TransmitFile(remote_name, source, &message, location, transaction_guid_,
                                 sent)) {
    return true;
  }
  *detail = text::kErrorPrefix + message + (extra_line ? text::kCrLf : "");
  return false;
}

// Posts the record that describes an item already sent. It can fail in two ways: no usable reply
// arrives, or one arrives and UploadSucceeded finds a refusal in its body.
bool TransferEngine::Describe(const char* page, const std::string& body, std::string* detail) {
  const clsComm::Reply reply = Send(page, body);
  if (!reply.ok) {
    *detail = reply.message;
    return false;
  }
  return UploadSucceeded(reply.body, detail);
}

bool TransferEngine::Commit(std::string* detail) {
  const std::string body = CommitAttachmentTransactionBody(transaction_guid_);
  clsComm::Reply reply;
  // Only a missing reply is asked for again; a reply that refuses the commit ends the loop at
  // once. Together with the silent retry of RunUploadSteps, a server that never answers gets six
  // requests before the failure is reported.
  for (int attempt = 1; attempt <= kCommitAttempts && !reply.ok; ++attempt) {
    reply = Send(kCommitAttachmentTransactionPage, body);
  }
  if (!reply.ok) {
    *detail = reply.message;
    return false;
  }
  return UploadSucceeded(reply.body, detail);
}

bool TransferEngine::SendEstimate(const UploadStep& step, const std::string& guid,
                                  std::string* detail, int64_t* sent) {
  // The header fields and the tables must come from the same version of the set: the set is read
  // once for its file list, stamped, and read again for the fields, and the stamps must still hold
  // when the last table has gone. A set re-saved meanwhile fails the step, which sends it again.
  ems::EstimateSummary e;
  std::string why;
  if (!ems::ReadEstimateSummary(*deps_.ems, step.estimate.envelope_path, &e, &why)) {
    *detail = text::kErrorPrefix + step.estimate.envelope_path + ": " + why;
    return false;
  }
  // The summary was read afresh into an empty e, so this path is carried over from the one made
  // when the steps were listed.
  e.mie_path = step.estimate.mie_path;
  ems::BuildEstimateFileList(*deps_.ems, deps_.env, e);
  std::vector<std::optional<platform::FileStamp>> stamps;
  for (const ems::EstimateFile& file : e.files) stamps.push_back(platform::StampOf(file.path));
  // Kept apart because the second read writes into e again, while stamps[k] must go on belonging
  // to files[k].
  const std::vector<ems::EstimateFile> files = e.files;
  if (!ems::ReadEstimateSummary(*deps_.ems, step.estimate.envelope_path, &e, &why)) {
    *detail = text::kErrorPrefix + step.estimate.envelope_path + ": " + why;
    return false;
  }
  // Pairs each table name with the location its file was sent to, for the request that describes
  // the whole set.
  std::vector<std::pair<std::string, std::string>> sent_files;
  *sent = 0;
  for (const ems::EstimateFile& file : files) {
    // A copy: nothing here holds on to process-wide tables across a post.
    const std::string table = deps_.ems->file_types[static_cast<size_t>(file.type)].table_name;
    std::string location;
    int64_t file_sent = 0;
    if (!SendItemFile({file.path, file.size}, guid + "_" + table, false, &location, detail,
                      &file_sent)) {
      return false;
    }
    *sent += file_sent;
    sent_files.emplace_back(table, location);
  }
  // Checked after the last file and before the describing request, so a set that changed on the
  // way is not described to the server.
  for (size_t k = 0; k < files.size(); ++k) {
    if (platform::StampOf(files[k].path) != stamps[k]) {
      *detail = text::kErrorPrefix + files[k].path + kChangedWhileSent;
      return false;
    }
  }
  const EstimatePreparse preparse{e.fields(), e.system_letter};
  return Describe(kInsertEMSEstimatePage,
                  InsertEMSEstimateBody(guid, *sent, Context(), preparse, sent_files), detail);
}

// Makes one attempt at step s, counted from 0, and can be called again for the same step after a
// failure. On failure report holds the action and the error, and the byte count is back where it
// stood.
bool TransferEngine::PerformUploadStep(int s, std::string* report) {
  const UploadStep& step = steps_[static_cast<size_t>(s)];
  std::string action = text::kSetup;
  *report = kOkMessage;
  if (step.size <= 0) return true;  // an empty file is skipped
  std::string detail, location;
  bool ok = true;
  std::string guid;
  if (step.kind != UploadStep::kBegin && step.kind != UploadStep::kCommit) {
    // Made anew for each attempt, so a repeated step sends its file under a different name than
    // the failed one did.
    guid = config::NewGuidText(deps_.env);
    if (guid.empty()) {
      *report = text::kActionPrefix + action + text::kCrLf + text::kErrorPrefix +
                "no new identifier could be made";
      return false;
    }
  }
  // A failed step is sent again from its start: what it sent so far counts for nothing.
  const int64_t done_before = transmitter_->BytesDone;
  // Starts as the counted size so that begin and commit leave the total as it is; the file steps
  // overwrite it. A file counted at 1000 bytes that sends 1200 raises the total by 200 at the end.
  int64_t sent = step.size;
  switch (step.kind) {
    case UploadStep::kBegin: {
      action = text::kBeginTransaction;
      const clsComm::Reply reply =
          Send(kBeginAttachmentTransactionPage, BeginAttachmentTransactionBody());
      ok = reply.ok && UploadSucceeded(reply.body, &detail);
      if (!reply.ok) detail = reply.message;
      if (ok) {
        // The server names the transaction here, and all later steps pass this value on, the
        // commit included.
        transaction_guid_ = FieldValue(reply.body, "TransactionGUID");
        transmitter_->BytesDone += step.size;
        DrawStatus(5);
      }
      break;
    }
    case UploadStep::kImage:
      action = text::kUploadingImage;
      // The order matters: the describing request needs the location and byte count from the
      // transfer, and && leaves it out when the transfer failed.
      ok = SendItemFile({step.path, step.size}, guid + ".JPG", true, &location, &detail, &sent) &&
           Describe(kInsertImagePage,
                    InsertImageBody(guid, Context(), step.caption, sent, location), &detail);
      break;
    case UploadStep::kFileAttachment: {
      action = text::kUploadingFileAttachment;
      // The same cleaned name goes into the remote name and into the record, so the two agree.
      const std::string name = FieldSafeText(config::FileNameOf(step.path));
      ok = SendItemFile({step.path, step.size}, guid + name, false, &location, &detail, &sent) &&
           Describe(kInsertFileAttachmentPage,
                    InsertFileAttachmentBody(guid, Context(), step.caption, name, sent, location),
                    &detail);
      break;
    }
    case UploadStep::kPrintDocument:
      action = text::kUploadingPrintDocument;
      ok =
          SendItemFile({step.path, step.size}, guid + ".PDF", true, &location, &detail, &sent) &&
          Describe(kInsertPrintDocumentPage,
                   InsertPrintDocumentBody(guid, Context(), step.caption, sent, location), &detail);
      break;
    case UploadStep::kEstimate:
      action = text::kUploadingEstimate;
      ok = SendEstimate(step, guid, &detail, &sent);
      break;
    case UploadStep::kCommit:
      action = text::kCommitting;
      ok = Commit(&detail);
      if (ok) {
        transmitter_->BytesDone += step.size;
        DrawStatus(100);
      }
      break;
  }
  if (!ok) {
    transmitter_->BytesDone = done_before;
    *report = text::kActionPrefix + action + text::kCrLf + detail + text::kCrLf;
    return false;
  }
  // The source may have grown or shrunk since the steps were counted; the total follows it.
  total_bytes_ += sent - step.size;
  return true;
}

}  // namespace brisken::transfer
