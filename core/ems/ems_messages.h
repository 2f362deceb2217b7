// Every text the EMS subsystem leaves in an error message or shows in a message box.
#pragma once

namespace brisken::ems::msg {

// Table reader.
inline constexpr char kOk[] = "OK";
inline constexpr char kFileNotFound[] = "File Not Found";
// The prefixes that end in a colon and a blank carry their own separator, so the text appended to
// them needs no leading blank.
inline constexpr char kOpenPrefix[] = "OPEN: ";
inline constexpr char kUnsupportedFormat[] = "Unsupported XBASE file format";
inline constexpr char kInvalidHeader[] = "Invalid XBASE File Header";
inline constexpr char kInconsistentLength[] = "Inconsistent XBASE File Length";
inline constexpr char kReadPrefix[] = "READ: ";
inline constexpr char kFileNotOpen[] = "File Not Open";
inline constexpr char kInvalidRecordNumber[] = "Invalid Record Number";
inline constexpr char kNoActiveRecord[] = "No Active Record";
inline constexpr char kInvalidFieldName[] = "Invalid Field Name";
inline constexpr char kInvalidFieldType[] = "Invalid Field Type";
inline constexpr char kGetFieldPrefix[] = "GETFIELD: ";

// Memo files.
inline constexpr char kDbtNotFound[] = "DBT File Not Found";
inline constexpr char kOpenDbtPrefix[] = "OPEN DBT: ";
inline constexpr char kUnsupportedDbt[] = "Unsupported XBASE DBT version";
inline constexpr char kInconsistentDbtSize[] = "Inconsistent DBF File Size";
inline constexpr char kBadMemoSignature[] = "Invalid memo field signature";
inline constexpr char kReadDbtPrefix[] = "READ DBT: ";

// Estimate picker.
inline constexpr char kPickerCaption[] = "EMS Estimates";
// The ampersand is the Windows caption mark for the access key, here A, and is not meant as
// visible text. EstimatePicker::attach_caption returns this caption or kSelectCaption, depending
// on the mode.
inline constexpr char kAttachCaption[] = "&Attach Estimate";
inline constexpr char kSelectCaption[] = "Select Estimate";
inline constexpr char kRefreshCaption[] = "Refresh List";
inline constexpr char kCancelCaption[] = "&Cancel";
// This and kModeSelect are state as well as text: the picker keeps one of them in mode_text_ and
// compares it to choose the button caption and to decide whether to confirm an attachment. The two
// must therefore stay different.
inline constexpr char kModeAttach[] = "Attach";
inline constexpr char kModeSelect[] = "Select";
// EstimatePicker::Attach passes this together with kNoEstimateSelected when no row is ticked.
inline constexpr char kMustSelect[] = "You must select an estimate.";
inline constexpr char kNoEstimateSelected[] = "No estimate selected";
// Goes with kCannotAttach when an estimate of system code 3 needs an MIE file and LocateMIEFile
// finds none. The trailing blank belongs to the text.
inline constexpr char kNoMieFile[] = "A corresponding MIE file could not be located. ";
inline constexpr char kCannotAttach[] = "Cannot Attach Estimate";
// Goes with kNotice once the list has taken the estimate, except in Select mode or when the
// current policy claim is "$$$".
inline constexpr char kAttached[] = "Estimate was attached!";
inline constexpr char kNotice[] = "Notice";
inline constexpr char kAutoAttachCaption[] = "Attach This Estimate?";
// The five labels from here to kVehicleLabel correspond, in order, to the company, claim number,
// date, amount and vehicle of an AutoAttachOffer.
inline constexpr char kForCompanyLabel[] = "For Company:";
inline constexpr char kClaimNumberLabel[] = "Claim #:";
inline constexpr char kEstimateDateLabel[] = "Estimate Date:";
inline constexpr char kAmountLabel[] = "Amount:";
inline constexpr char kVehicleLabel[] = "Vehicle:";

// Assignment writer and format chooser.
inline constexpr char kNoValidExportPaths[] =
    "There are no valid export paths defined in your setup.";
inline constexpr char kUserCancelled[] = "User cancelled the process";
inline constexpr char kCannotDeleteTempPrefix[] = "Cannot delete temporary session file: ";
inline constexpr char kCannotSaveTempPrefix[] = "Cannot save EMS Temporary File: ";
inline constexpr char kWritingMitchell[] = "Writing Mitchell assignment";
inline constexpr char kWritingCCC[] = "Writing CCC assignment";
inline constexpr char kWritingADP[] = "Writing ADP assignment";
inline constexpr char kWritingMIE[] = "Writing MIE assignment";
inline constexpr char kInvalidDestination[] = "Invalid destination path for assignment";
// The two line ends put a blank line between the preceding text and "Error: ".
inline constexpr char kErrorLead[] = "\r\n\r\nError: ";
inline constexpr char kErrorTail[] = "\r\n";
// Stops just after an opening quotation mark, so a complete message needs the name and a closing
// mark appended.
inline constexpr char kUnusableBaseNamePrefix[] =
    "The server gave no usable file name for the assignment: \"";
inline constexpr char kFormatChooserCaption[] = "Select Assignment Format(s)";
inline constexpr char kOkCaption[] = "&OK";

// MIE files.
inline constexpr char kCannotSaveMiePrefix[] = "Cannot save MIE (";

}  // namespace brisken::ems::msg
