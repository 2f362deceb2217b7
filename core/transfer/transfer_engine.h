// The transfer window "frmIO" as a model: the command dispatcher that runs one upload or download
// per window, the server readers the roads and the assignment writer call back, the progress bar,
// the cancel request and the refusal to close while work runs. A view shows the caption, the
// message label, the claim labels, the bar and the Cancel button and hears every change through
// notifier(); it calls Activate when first shown and forwards Cancel and close requests. Pending
// events run only at the window's pump points, through the notifier's guard.
//
// The window is made from a TransferRequest (what to do) and TransferDeps (what it works with); it
// reads nothing else from the process. Every post goes through the poster factory of the transfer
// state, the one seam where a front end may move the blocking post off its event thread; the
// order of steps and the cancel points stay here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ems/assignment_writer.h"
#include "core/estimate_summary.h"
#include "core/model_observer.h"
#include "core/transfer/cls_comm.h"
#include "core/transfer/file_transmitter.h"
#include "core/transfer/protocol.h"
#include "core/transfer/transfer_request.h"

namespace brisken::transfer {

// One step of an upload.
struct UploadStep {
  enum Kind {
    kBegin = 0,
    kImage = 1,
    kFileAttachment = 2,
    kPrintDocument = 3,
    kEstimate = 4,
    kCommit = 5
  };
  UploadStep(Kind kind, std::string path, int64_t size, int list_index = 0,
             std::string caption = "")
      : kind(kind),
        path(std::move(path)),
        size(size),
        list_index(list_index),
        caption(std::move(caption)) {}

  Kind kind;
  std::string path;
  int64_t size = 0;
  int list_index = 0;
  std::string caption;            // photo caption or document description
  ems::EstimateSummary estimate;  // with its file list, for an estimate
};

class TransferEngine final : public ems::AssignmentWindow,
                             public std::enable_shared_from_this<TransferEngine> {
 public:
  // Where a window is in its life: made, running its command, done, closed.
  enum class Phase { kLoaded, kRunning, kFinished, kClosed };

  // Names of the values the window shows, as ValueChanged gives them.
  static constexpr char kCaptionValue[] = "caption";
  static constexpr char kMessageValue[] = "message";
  static constexpr char kClaimLabelsValue[] = "claim labels";  // their texts and visibility
  static constexpr char kBarShownValue[] = "bar shown";        // the bar was emptied and shown
  static constexpr char kPercentValue[] = "percent";           // percent() and bar_extent()
  static constexpr char kCancelValue[] = "cancel";             // cancel_visible()
  static constexpr char kCancelLabelValue[] = "cancel label";
  // A close was asked for while work runs: a view beeps.
  static constexpr char kCloseRefusedValue[] = "close refused";
  static constexpr char kClosedValue[] = "closed";

  // Loads the window and makes the request poster for the server the request names.
  TransferEngine(TransferRequest request, TransferDeps deps);
  ~TransferEngine();
  TransferEngine(const TransferEngine&) = delete;
  TransferEngine& operator=(const TransferEngine&) = delete;

  // CurrentStatus(status, message): "BUSY" with the caption, then "COMPLETE" or "ERROR".
  std::function<void(const std::string&, const std::string&)> CurrentStatus;
  // Why the run ended in "ERROR", in one line (FailureDetail); "" before that.
  const std::string& failure_detail() const { return failure_detail_; }
  ModelNotifier& notifier() { return notifier_; }

  // What the window shows.
  const std::string& caption() const { return caption_; }
  const std::string& message() const { return message_; }
  const std::string& claim_number_label() const { return claim_label_; }
  const std::string& policy_number_label() const { return policy_label_; }
  const std::string& ins_co_label() const { return ins_co_label_; }
  bool claim_labels_visible() const { return claim_labels_visible_; }
  bool progress_visible() const { return progress_visible_; }
  // The last value drawn, and how far the bar is filled (it is not cleared by a smaller value).
  int16_t percent() const { return percent_; }
  int16_t bar_extent() const { return bar_extent_; }
  bool cancel_visible() const { return cancel_visible_; }
  bool cancel_label_visible() const { return cancel_label_visible_; }
  Phase phase() const { return phase_; }
  bool finished() const { return phase_ == Phase::kFinished || phase_ == Phase::kClosed; }
  TransferCommand transfer_command() const { return request_.command; }
  const TransferRequest& request() const { return request_; }
  const std::string& session_folder() const { return deps_.session_folder; }

  // Upload bookkeeping, for a view that shows bytes and rate.
  int64_t TotalBytes() const { return total_bytes_; }
  int64_t BytesDone() const { return transmitter_->BytesDone; }
  int StepCount() const { return static_cast<int>(steps_.size()); }
  const std::vector<UploadStep>& steps() const { return steps_; }
  // Files the download roads wrote, in order.
  const std::vector<std::string>& delivered() const { return delivered_; }

  // The first activation runs the command, then closes the window after a quarter of a second;
  // later activations, and one after the window was closed unrun, do nothing.
  void Activate();
  // cmdCancel: asks the running road to stop at its next cancel point.
  void CancelClicked();
  // A request to close the window: refused (and kCloseRefusedValue told) until the command has
  // ended.
  bool QueryClose();
  // Closes the window unless QueryClose refuses; true when it is closed.
  bool RequestClose();

  // The command dispatcher; false when the run ended in "ERROR".
  bool RunCommand();
  void DrawStatus(int16_t percent) override;
  void clsHTTP_Progress(int16_t percent);
  bool CancelRequested() const override { return cancel_requested_; }

  // Server readers.
  bool ReadAssignment(std::string* message);
  bool GetEMSAssignmentBlob(const std::string& assignment_guid, const std::string& field,
                            std::string* data, std::string* message);
  bool GetAssignmentEMS(const std::string& assignment_guid, const std::string& part,
                        std::string* data, std::string* message) override;
  std::string ReadAssignmentBasename(std::string* message) override;
  bool GetMIEBlob(const std::string& estimate_guid, std::string* data, std::string* message);

  // The roads.
  bool UploadCollectedInformation();
  bool AccumulateUploadSteps(std::string* message);
  bool PerformUploadStep(int s, std::string* report);
  bool DownloadAssignment();
  bool DownloadMIEFile();

 private:
  void SetCaption(const std::string& caption);
  void SetMessage(const std::string& message);
  void SetCancelVisible(bool visible);
  void SetCancelLabelVisible(bool visible);
  // The window's pump points: pending events run here unless a change is under way.
  void Pump() { notifier_.PumpEvents(deps_.env); }
  // Waits this long while pending events run.
  void Pause(float seconds);
  void Close();
  platform::MsgAnswer Ask(const std::string& text, const char* title, platform::MsgButtons buttons,
                          platform::MsgIcon icon);
  // Posts body to page, once.
  clsComm::Reply Send(const char* page, const std::string& body);
  // Runs the upload's steps with the silent retry, the resume question and cancel between steps.
  bool RunUploadSteps();
  // Waits before a failed step's next round, longer each round, showing the wait.
  void WaitBeforeRetry(int round);
  // The box that ends a failed run, and the failure's reason kept for the status event.
  void ShowFailure(const std::string& text, const char* title);
  // A run that ends without a box still says why.
  void SetFailureDetail(const std::string& text);
  bool ReadExportFrom(const char* page, const std::string& body, std::string* data,
                      std::string* message);
  // The describing request of an item, after its file went up.
  bool Describe(const char* page, const std::string& body, std::string* detail);
  // The Commit, sent again while its reply is lost on the way.
  bool Commit(std::string* detail);
  bool SendItemFile(const TransmitSource& source, const std::string& remote_name, bool extra_line,
                    std::string* location, std::string* detail, int64_t* sent);
  bool SendEstimate(const UploadStep& step, const std::string& guid, std::string* detail,
                    int64_t* sent);
  UploadContext Context() const;

  TransferRequest request_;
  TransferDeps deps_;
  std::unique_ptr<clsComm> clsHTTP_;
  std::unique_ptr<FileTransmitter> transmitter_;
  ModelNotifier notifier_;

  std::string caption_;
  std::string message_;
  std::string claim_label_, policy_label_, ins_co_label_;
  bool claim_labels_visible_ = false;
  bool progress_visible_ = false;
  int16_t percent_ = 0;
  int16_t bar_extent_ = 0;
  bool cancel_visible_ = false;
  bool cancel_label_visible_ = false;
  bool cancel_requested_ = false;
  Phase phase_ = Phase::kLoaded;

  int64_t total_bytes_ = 0;
  std::string transaction_guid_;
  std::string failure_detail_;
  std::vector<UploadStep> steps_;
  std::vector<std::string> delivered_;
};

}  // namespace brisken::transfer
