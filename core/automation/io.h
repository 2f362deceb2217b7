// The automation object IO: the one class the page creates. A command reloads the settings where it
// must, checks its arguments, leaves hand-off values in the process state, opens the window that
// does the work through the UI port and returns at once. Nothing is ever thrown to the caller:
// results, status texts and message boxes carry every outcome, and only argument conversion fails
// a call (CallError).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/automation/process_state.h"
#include "core/automation/variant.h"
#include "core/estimate_summary.h"
#include "core/transfer/transfer_engine.h"
#include "core/window_names.h"

namespace brisken::automation {

inline constexpr char kVersionText[] = "4.0.6";

template <typename T>
struct CallResult {
  T value{};
  CallError error = CallError::kNone;
  bool ok() const { return error == CallError::kNone; }
};

class IO {
 public:
  // Creates the helper window (its timer starts) and sets the process values to their start values.
  explicit IO(ProcessState& state);
  // Closes the helper window, stops print capture and empties the four lists.
  ~IO();
  IO(const IO&) = delete;
  IO& operator=(const IO&) = delete;

  // Events. PublishInfo is the heartbeat; IOStatus relays the transfer window's status (its
  // reason, for an "ERROR", is LastIOStatusDetail() while the event is heard).
  std::function<void()> on_publish_info;
  std::function<void(const std::string& status, const std::string& message)> on_io_status;

  void Init();
  Variant EstimateField() const { return estimate_field_; }
  std::string CommandStatus() const { return state_.command_status; }

  int16_t TheCountOf(const std::string& of_what) const;
  CallResult<std::string> TheNameOf(const std::string& of_what, const Variant& no) const;
  CallResult<Variant> TheCaptionOf(const std::string& of_what, const Variant& no) const;
  CallError SetTheCaptionOf(const std::string& of_what, const Variant& no, const Variant& value);
  void ZAP(const std::string& what);
  CallResult<bool> ZAPLocalFile(const std::string& of_what, const Variant& no);

  void SetSecure(const Variant& value);
  void SetChunkFiles(const Variant& value);
  Variant ScaleFactor() const { return Variant::Int(state_.scale_factor); }
  void SetScaleFactor(const Variant& value);
  void SetTempFileLocation(const std::string& value);
  void SetCurrentPolicyClaim(const std::string& value);
  void SetPDFPrinterName(const std::string& value);
  void SetEnableMIE(bool value) { state_.enable_mie = value; }
  void SetEnableWorkfile(bool value) { state_.enable_workfile = value; }
  void SetMaxKperPDF(int32_t value);

  std::string SelectPhotos();
  std::string SelectPhotoByVIN(const std::string& vin_match);
  std::string SelectWorkfilePhotos(const std::string& est_id, const std::string& file_extension);
  bool EnablePrintCapture();
  bool SelectFile();
  bool SelectEstimate();
  bool AutoSelectEstimate(const Variant& claim, const Variant& vin);
  void PerformSetup();
  bool ManualSelectEMS(const Variant& env_file);

  EstimateFields GetBasicEstimateInfo(const Variant& file);
  bool Get_Estimate_Field(const Variant& field_name);

  bool DeliverAssignment(const Variant& assignment_guid, const Variant& remote_server);
  bool MoveFilesToServer(const Variant& assignment_guid, const Variant& worker_guid,
                         const Variant& worker_type_id, const Variant& remote_server);
  bool DeliverMIEFile(const Variant& estimate_guid, const Variant& remote_server);

  bool HasEMSExport();
  bool HasEMSImport();
  bool HasPhotoPath();
  std::string EstimatePath(int16_t which_one);
  std::string Version() const { return kVersionText; }
  int32_t ProcessID() const;
  std::string LastIOStatusID() const { return last_status_id_; }
  std::string LastIOStatusMessage() const { return last_status_message_; }
  // Why the last status is "ERROR", in one line; "" for any other status.
  std::string LastIOStatusDetail() const { return last_status_detail_; }
  std::string GetFormStatus(const std::string& form_name) const;

  bool CleanUpEMS(const std::string& date);
  bool CleanUp();

  // The helper window's one-second tick.
  void OnTimerPulse();
  // The transfer window's CurrentStatus event, for the window this object created.
  void OnCurrentStatus(const std::string& status, const std::string& message,
                       const std::string& detail = "");

  bool session_ready() const { return session_ready_; }
  // The transfer window this object's last transfer command created (myIO), if any.
  const std::shared_ptr<transfer::TransferEngine>& transfer_window() const { return myIO_; }
  ProcessState& state() { return state_; }

 private:
  void OpenDialog(const char* name);
  // The request of a transfer command, with the page's Secure and ChunkFiles as they are now.
  transfer::TransferRequest TransferRequestFor(transfer::TransferCommand command) const;
  void StartTransferEngine(transfer::TransferRequest request);
  void ShowRefusal(const std::string& text, const std::string& title, platform::MsgIcon icon);

  ProcessState& state_;
  bool session_ready_ = false;
  bool helper_open_ = false;
  std::shared_ptr<transfer::TransferEngine> myIO_;
  Variant estimate_field_;
  std::string last_status_id_;
  std::string last_status_message_;
  std::string last_status_detail_;
};

}  // namespace brisken::automation
