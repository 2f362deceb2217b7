/*
 * Carries out the calls a page makes on the automation object. The lists, settings and hand-off
 * values sit in the ProcessState that several objects can share, while the transfer engine, the
 * last status and the estimate field belong to one object. Selection commands write their hand-off
 * values first and then open a window by name, so the window finds them in the shared state.
 * Transfer commands build a request and pass it to StartTransferEngine, whose engine reports back
 * through OnCurrentStatus. Init has to open the session before OnTimerPulse raises the publish
 * event.
 */
#include "core/automation/io.h"

#include "core/automation/window_requests.h"

#include "core/config/file_helpers.h"
#include "core/config/session.h"
#include "core/ems/estimate_reader.h"
#include "core/ems/member_names.h"
#include "core/media/file_attach.h"
#include "core/media/media_messages.h"
#include "core/media/photo_texts.h"
#include "core/media/print_capture.h"
#include "platform/fs.h"

namespace brisken::automation {

using platform::MsgButtons;
using platform::MsgIcon;

namespace {

constexpr char kCannotProceed[] = "Cannot proceed";
constexpr char kCannotPerform[] = "Cannot perform request";

// The page gets these texts as an ordinary result in place of a name or caption, so a number
// outside the list is not a call error.
const char* BadNumberText(ListKind list) {
  switch (list) {
    case ListKind::kPhotos:
      return "<bad photo number>";
    case ListKind::kEstimates:
      return "<bad estimate number>";
    case ListKind::kPrintDocs:
      return "<bad print doc number>";
    case ListKind::kFiles:
      return "<bad file attach number>";
    case ListKind::kNone:
      break;
  }
  return "<bad>";
}

// A table field as the page sees it: text, an automation date, or a boolean.
Variant ToVariant(const ems::FieldValue& value) {
  switch (value.kind) {
    case ems::FieldValue::Kind::kBool:
      return Variant::Bool(value.flag);
    case ems::FieldValue::Kind::kDate:
      return Variant::DateOf(value.year, value.month, value.day);
    case ems::FieldValue::Kind::kText:
      break;
  }
  return Variant::Text(value.text);
}

}  // namespace

IO::IO(ProcessState& state) : state_(state) {
  helper_open_ = true;  // the front end's one-second timer drives OnTimerPulse from now on
  // The process values start over with the first object only: a second object alive beside it
  // must find the process initialised and its page-set values as they are.
  if (state_.live_io_objects++ > 0) return;
  state_.initialised = false;
  state_.media.capture_on = false;
  state_.command_status.clear();
  state_.scale_factor = 52000;
  state_.temp_file_location = -1;
  state_.pdf_driver_code = 0;
  state_.enable_mie = false;
  state_.enable_workfile = false;
  state_.max_k_per_pdf = 500;
  state_.secure = false;
  state_.chunk_files = true;
}

IO::~IO() {
  // Once the count is back at zero, the next object constructed resets the process values again.
  --state_.live_io_objects;
  // The engine may outlive this object, because state_.transfer.window can hold it too. Its
  // callback captured this, so it is detached before the object goes away.
  if (myIO_) myIO_->CurrentStatus = nullptr;
  helper_open_ = false;
  media::StopPrintCapture(MediaDepsOf(state_));
  state_.lists.ClearList(ListKind::kPhotos);
  state_.lists.ClearList(ListKind::kPrintDocs);
  state_.lists.ClearList(ListKind::kEstimates);
  state_.lists.ClearList(ListKind::kFiles);
}

void IO::Init() {
  // An object that finds the process already initialised leaves its own session_ready_ false, so
  // its timer raises no publish event.
  if (state_.initialised) return;
  // "Failed" stands as the status unless OpenSession, which is handed its address, writes another
  // text; success replaces either with "OK".
  state_.command_status = "Failed";
  state_.initialised =
      config::OpenSession(state_.env, state_.temp_file_location, &state_.session_folder,
                          &state_.session_lock, &state_.command_status);
  if (!state_.initialised) return;
  state_.command_status = "OK";
  state_.media.capture_on = false;
  // Whatever was put in the lists before a successful Init is dropped here, while a failed one has
  // already returned and leaves them alone.
  state_.lists.ClearList(ListKind::kPrintDocs);
  state_.lists.ClearList(ListKind::kPhotos);
  state_.lists.ClearList(ListKind::kFiles);
  state_.lists.ClearList(ListKind::kEstimates);
  session_ready_ = true;
}

// ---- Item lists -------------------------------------------------------------------------------

int16_t IO::TheCountOf(const std::string& of_what) const {
  return static_cast<int16_t>(state_.lists.Count(ListKindOf(of_what)));
}

// Two kinds of bad number are told apart: one that does not convert to 16 bits sets the error, one
// outside the list gives a placeholder as the value. Numbers start at 1, so with two photos 3
// yields "<bad photo number>".
CallResult<std::string> IO::TheNameOf(const std::string& of_what, const Variant& no) const {
  CallResult<std::string> result;
  std::optional<int16_t> n = no.ToInt16(&result.error);
  if (!n) return result;
  const ListKind list = ListKindOf(of_what);
  if (list == ListKind::kNone || *n < 1 || *n > state_.lists.Count(list)) {
    result.value = BadNumberText(list);
  } else if (list == ListKind::kEstimates) {
    // Estimates are kept as records of their own and not as path entries, so their name is the
    // envelope path.
    result.value = state_.lists.Estimate(*n).envelope_path;
  } else {
    result.value = state_.lists.Entry(list, *n).path;
  }
  return result;
}

CallResult<Variant> IO::TheCaptionOf(const std::string& of_what, const Variant& no) const {
  CallResult<Variant> result;
  std::optional<int16_t> n = no.ToInt16(&result.error);
  if (!n) return result;
  const ListKind list = ListKindOf(of_what);
  // Estimates are turned away before the range check, so even a valid estimate number gives
  // "<bad>" here, whereas TheNameOf accepts it.
  if (list == ListKind::kNone || list == ListKind::kEstimates) {
    result.value = Variant::Text("<bad>");
  } else if (*n < 1 || *n > state_.lists.Count(list)) {
    result.value = Variant::Text(BadNumberText(list));
  } else {
    result.value = Variant::Text(state_.lists.Entry(list, *n).caption);
  }
  return result;
}

CallError IO::SetTheCaptionOf(const std::string& of_what, const Variant& no, const Variant& value) {
  CallError error;
  std::optional<int16_t> n = no.ToInt16(&error);
  if (!n) return error;
  // Only a number that does not convert is reported to the caller; the list kind and the number go
  // on to SetCaption as given.
  state_.lists.SetCaption(ListKindOf(of_what), *n, value.ToText());
  return CallError::kNone;
}

void IO::ZAP(const std::string& what) { state_.lists.ClearList(ListKindOf(what)); }

CallResult<bool> IO::ZAPLocalFile(const std::string& of_what, const Variant& no) {
  CallResult<bool> result;
  std::optional<int16_t> n = no.ToInt16(&result.error);
  if (!n) return result;
  state_.lists.RemoveListEntry(ListKindOf(of_what), *n);
  // The value is false whatever the list call did, so the error is the part that tells the caller
  // something.
  result.value = false;
  return result;
}

// ---- Properties -------------------------------------------------------------------------------

void IO::SetSecure(const Variant& value) {
  // Starting from false means that a value neither boolean nor numeric switches the property off.
  // Of the numbers only 1 switches it on, so 2 or -1 gives false.
  state_.secure = false;
  if (value.type() == Variant::Type::kBool) {
    state_.secure = value.bool_value();
  } else if (value.IsNumeric()) {
    state_.secure = value.Number() == 1;
  }
}

void IO::SetChunkFiles(const Variant& value) {
  // The fallback is the reverse of SetSecure: a value that is not numeric, and a number other than
  // 0, both end in true.
  state_.chunk_files = true;
  if (value.IsNumeric() && value.Number() == 0) state_.chunk_files = false;
}

void IO::SetScaleFactor(const Variant& value) {
  if (!value.IsNumeric()) return;
  std::optional<int32_t> n = RoundToInt32(value.Number());
  // Both bounds are exclusive, so 30001 is taken while 30000 keeps the former factor. n is tested
  // first because the rounding can yield no number.
  if (n && *n > 30000 && *n < 200000) state_.scale_factor = *n;
}

void IO::SetTempFileLocation(const std::string& value) {
  // Text that is not numeric keeps the earlier location. Init hands the value to OpenSession, so
  // it has to be set before Init to count when the session is opened.
  if (!IsNumericText(value)) return;
  if (std::optional<int32_t> n = RoundToInt32(LeadingNumber(value))) state_.temp_file_location = *n;
}

void IO::SetCurrentPolicyClaim(const std::string& value) {
  state_.current_policy_claim = config::Trim(value);
}

void IO::SetPDFPrinterName(const std::string& value) {
  state_.pdf_printer_name = config::Trim(value);
}

void IO::SetMaxKperPDF(int32_t value) {
  // The limits themselves are refused: 101 to 25999 is stored, and anything else silently keeps
  // the former value.
  if (value > 100 && value < 26000) state_.max_k_per_pdf = value;
}

// ---- Selection commands -----------------------------------------------------------------------

std::string IO::SelectPhotos() {
  state_.settings.LoadSettings();
  // The mode is written on each call because it is shared, and an earlier SelectPhotoByVIN would
  // otherwise still be in force.
  state_.handoff.photo_pick_mode = media::PickMode::kAll;
  OpenDialog(kImagePicker);
  return "";
}

std::string IO::SelectPhotoByVIN(const std::string& vin_match) {
  std::string vin;
  // Both refusals return before the settings or the hand-off values are touched, so an earlier
  // pick mode and VIN stay in place. The picker later gets the text this check wrote to vin, not
  // the page's own argument.
  switch (media::CheckVinMatch(vin_match, &vin)) {
    case media::VinCheck::kEmpty:
      ShowRefusal(media::text::kVinEmpty, kCannotProceed, MsgIcon::kNone);
      return "";
    case media::VinCheck::kNotAlphanumeric:
      ShowRefusal(media::text::kVinNotAlphanumeric, kCannotProceed, MsgIcon::kNone);
      return "";
    case media::VinCheck::kOk:
      break;
  }
  state_.settings.LoadSettings();
  state_.handoff.photo_pick_mode = media::PickMode::kByVin;
  state_.handoff.vin_match = vin;
  OpenDialog(kImagePicker);
  return "";
}

std::string IO::SelectWorkfilePhotos(const std::string&, const std::string&) {
  state_.settings.LoadSettings();
  ShowRefusal("Workfile image selection is not enabled", kCannotPerform, MsgIcon::kCritical);
  return "";
}

bool IO::EnablePrintCapture() {
  state_.settings.LoadSettings();
  // A name given through SetPDFPrinterName wins. The default fills an empty name only, and stays
  // in the process state for later calls.
  if (state_.pdf_printer_name.empty()) state_.pdf_printer_name = "Varlow IT";
  return media::StartPrintCapture(MediaDepsOf(state_), state_.initialised);
}

bool IO::SelectFile() { return media::SelectFile(MediaDepsOf(state_)); }

bool IO::SelectEstimate() {
  // Cleared explicitly, since an earlier AutoSelectEstimate may have left the shared flag on.
  state_.handoff.auto_select = false;
  OpenDialog(kEstimatePicker);
  return false;
}

bool IO::AutoSelectEstimate(const Variant& claim, const Variant& vin) {
  // The flag, claim and VIN all have to be in place before the dialog opens, as OpenDialog passes
  // nothing but the window's name.
  state_.handoff.auto_select = true;
  state_.handoff.auto_select_claim = claim.ToText();
  state_.handoff.auto_select_vin = vin.ToText();
  OpenDialog(kEstimatePicker);
  return false;
}

void IO::PerformSetup() { OpenDialog(kLocalSetup); }

// ---- Estimate data ----------------------------------------------------------------------------

bool IO::ManualSelectEMS(const Variant& env_file) {
  // The page names the file as Windows would, in any letter case.
  platform::CaseInsensitiveResolver resolver;
  const std::string path = ems::ResolveExistingFile(resolver, env_file.ToText());
  if (path.empty()) return false;
  ems::EstimateSummary record;
  if (!ems::ReadEstimateSummary(state_.ems, path, &record)) return false;
  return state_.lists.AddListEntry(record);
}

EstimateFields IO::GetBasicEstimateInfo(const Variant& file) {
  EstimateFields info;
  // These texts stay in the result when the name is unsuitable or the file cannot be read; the
  // estimate id and supplement number get no such mark.
  info.vehicle = info.claim_number = info.policy_number = info.insured = info.owner = "<error>";
  const std::string path = file.ToText();
  // The length test has to come first: for a path of three characters size() - 4 would wrap to a
  // huge position and substr would throw. Upper-casing lets "a.env" pass as well as "A.ENV".
  if (path.size() < 4 || platform::ToUpperAscii(path.substr(path.size() - 4)) != ".ENV") {
    return info;
  }
  ems::EstimateSummary record;
  if (!ems::ReadEstimateSummary(state_.ems, path, &record)) return info;
  return record.fields();
}

bool IO::Get_Estimate_Field(const Variant& field_name) {
  // Reset first, so that with no estimate in the list EstimateField gives empty text and not the
  // value of an earlier call.
  estimate_field_ = Variant::Text("");
  if (state_.lists.Count(ListKind::kEstimates) == 0) return false;
  ems::FieldValue value;
  // The list may hold several estimates, but the field is read from the first one.
  bool found = ems::GetEstimateFieldValue(state_.ems, state_.lists.Estimate(1).envelope_path,
                                          field_name.ToText(), &value);
  // Stored even when found is false, so a missed field also replaces the former value.
  estimate_field_ = ToVariant(value);
  return found;
}

// ---- Transfers --------------------------------------------------------------------------------

bool IO::DeliverAssignment(const Variant& assignment_guid, const Variant& remote_server) {
  state_.settings.LoadSettings();
  transfer::TransferRequest request = TransferRequestFor(transfer::TransferCommand::kRead);
  request.assignment_guid = assignment_guid.ToText();
  request.server = remote_server.ToText();
  StartTransferEngine(std::move(request));
  // True does not prove that a transfer began: StartTransferEngine drops the request when a
  // transfer window is already loaded.
  return true;
}

bool IO::MoveFilesToServer(const Variant& assignment_guid, const Variant& worker_guid,
                           const Variant& worker_type_id, const Variant& remote_server) {
  transfer::TransferRequest request = TransferRequestFor(transfer::TransferCommand::kWrite);
  request.assignment_guid = assignment_guid.ToText();
  request.worker_guid = worker_guid.ToText();
  request.worker_type_id = worker_type_id.ToText();
  request.server = remote_server.ToText();
  StartTransferEngine(std::move(request));
  return true;
}

bool IO::DeliverMIEFile(const Variant& estimate_guid, const Variant& remote_server) {
  state_.settings.LoadSettings();
  if (!state_.enable_mie) {
    ShowRefusal("MIE transfer is not enabled", kCannotPerform, MsgIcon::kCritical);
  } else if (!config::FolderExists(state_.settings.record().mie_delivery)) {
    ShowRefusal("MIE destination path is not valid", kCannotPerform, MsgIcon::kCritical);
  } else {
    transfer::TransferRequest request = TransferRequestFor(transfer::TransferCommand::kReadMie);
    request.estimate_guid = estimate_guid.ToText();
    request.server = remote_server.ToText();
    StartTransferEngine(std::move(request));
  }
  // The result is false on every path, a started transfer included, so the page has to follow the
  // status instead.
  return false;
}

// ---- Queries ----------------------------------------------------------------------------------

bool IO::HasEMSExport() {
  state_.settings.LoadSettings();
  // The folder slots used here run from 1 to 5. Trimming makes a slot that holds nothing but
  // spaces count as unset.
  for (int i = 1; i <= 5; ++i)
    if (!config::Trim(state_.settings.record().estimate_folder[i]).empty()) return true;
  return false;
}

bool IO::HasEMSImport() {
  state_.settings.LoadSettings();
  for (int i = 1; i <= 5; ++i)
    if (!config::Trim(state_.settings.record().delivery_folder[i]).empty()) return true;
  return false;
}

bool IO::HasPhotoPath() {
  state_.settings.LoadSettings();
  return !state_.settings.record().image_directory.empty();
}

std::string IO::EstimatePath(int16_t which_one) {
  state_.settings.LoadSettings();
  // The range test protects the array index below; 0 or 6 gives empty text.
  if (which_one < 1 || which_one > 5) return "";
  return state_.settings.record().estimate_folder[which_one];
}

int32_t IO::ProcessID() const { return static_cast<int32_t>(state_.env->ProcessId()); }

std::string IO::GetFormStatus(const std::string& form_name) const {
  // Folding the case lets the page write the name in any letter case; a name outside the three
  // below gives "BADNAME".
  const std::string name = platform::ToUpperAscii(form_name);
  const char* window = nullptr;
  if (name == "IMAGEPICKER") window = kImagePicker;
  if (name == "LOCALSETUP") window = kLocalSetup;
  if (name == "ESTIMATEPICKER") window = kEstimatePicker;
  if (window == nullptr) return "BADNAME";
  return state_.ui->IsWindowLoaded(window) ? "LOADED" : "UNLOADED";
}

// ---- Housekeeping -----------------------------------------------------------------------------

bool IO::CleanUpEMS(const std::string& date) {
  std::optional<std::time_t> limit = ParseDateText(date);
  // A date that cannot be read ends the call before any file is deleted.
  if (!limit) return false;
  for (int i = 1; i <= 5; ++i) {
    const std::string folder = config::Trim(state_.settings.record().estimate_folder[i]);
    if (folder.empty() || !config::FolderExists(folder)) continue;
    for (const platform::DirEntry& entry : platform::ListDirectory(folder, "*", false)) {
      // The comparison is strict, so a file stamped exactly at the limit stays. The result of
      // remove is not looked at, and a file that cannot be deleted does not stop the loop.
      if (entry.mtime < *limit) std::remove(platform::JoinPath(folder, entry.name).c_str());
      // Pending events are handled after each entry, so a large folder does not hold up the
      // windows until the end.
      state_.env->ProcessPendingEvents();
    }
  }
  return false;
}

bool IO::CleanUp() {
  // This ends the timer's work for good, because the flag is set to true in the constructor and
  // nowhere else.
  helper_open_ = false;
  // Only the transfer window this object opened is its to close; a running one refuses.
  if (myIO_ && state_.transfer.window == myIO_) myIO_->RequestClose();
  for (const char* window :
       {kFolderPicker, kImagePicker, kEstimatePicker, kFormatChooser, kAutoAttach, kLocalSetup})
    state_.ui->CloseWindow(window);
  return true;
}

// ---- Events -----------------------------------------------------------------------------------

void IO::OnTimerPulse() {
  if (!helper_open_) return;
  // Print capture is polled on each tick while the helper is open, even before Init; the publish
  // event waits for session_ready_.
  media::PollPrintCapture(MediaDepsOf(state_));
  if (session_ready_ && on_publish_info) on_publish_info();
}

void IO::OnCurrentStatus(const std::string& status, const std::string& message,
                         const std::string& detail) {
  // The three texts are stored before the event is raised, so a handler that reads the
  // LastIOStatus values gets those of this event.
  last_status_id_ = status;
  last_status_message_ = message;
  last_status_detail_ = detail;
  if (on_io_status) on_io_status(status, message);
}

// ---- Windows ----------------------------------------------------------------------------------

void IO::OpenDialog(const char* name) {
  if (state_.ui->IsWindowLoaded(name)) {
    state_.ui->BringToFront(name);
  } else {
    state_.ui->OpenWindow(name);
  }
}

transfer::TransferRequest IO::TransferRequestFor(transfer::TransferCommand command) const {
  transfer::TransferRequest request;
  request.command = command;
  request.secure = state_.secure;
  request.chunk_files = state_.chunk_files;
  return request;
}

void IO::StartTransferEngine(transfer::TransferRequest request) {
  // One transfer window serves all objects on this state. When it is loaded the new request is
  // dropped, and the last status and myIO_ stay as they are.
  if (state_.ui->IsWindowLoaded(kTransferWindow)) {
    state_.ui->BringToFront(kTransferWindow);
    return;
  }
  // A page that polls the status sees "BUSY" until the new engine reports, and not the outcome of
  // the transfer before.
  last_status_id_ = "BUSY";
  last_status_message_ = "Loading";
  last_status_detail_.clear();
  // The former engine may still be held elsewhere, and a late report from it would overwrite the
  // status of the new transfer.
  if (myIO_) myIO_->CurrentStatus = nullptr;
  myIO_ = std::make_shared<transfer::TransferEngine>(std::move(request), TransferDepsOf(state_));
  // A raw pointer is captured because a shared one, stored in the engine's own callback, would
  // keep the engine alive in a cycle.
  transfer::TransferEngine* engine = myIO_.get();  // the engine owns this callback
  myIO_->CurrentStatus = [this, engine](const std::string& status, const std::string& message) {
    OnCurrentStatus(status, message, status == "ERROR" ? engine->failure_detail() : "");
  };
  // Set before the window opens, since OpenWindow gets only a name. CleanUp later compares this
  // pointer with myIO_ to tell whether the transfer is its own.
  state_.transfer.window = myIO_;
  state_.ui->OpenWindow(kTransferWindow);
}

void IO::ShowRefusal(const std::string& text, const std::string& title, MsgIcon icon) {
  state_.ui->ShowMessage({text, title, MsgButtons::kOk, icon, false});
}

}  // namespace brisken::automation
