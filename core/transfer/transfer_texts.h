// Every text the transfer window shows, says in a message box or raises in an event.
#pragma once

namespace brisken::transfer::text {

// Spells the same name as kTransferWindow in core/window_names.h, by which the UI port and
// GetFormStatus know the window, so the two have to change together.
inline constexpr char kWindowName[] = "frmIO";
inline constexpr char kDesignCaption[] = "Database I/O";
// The ampersand marks the C as the keyboard shortcut, so a comparison with the plain word "Cancel"
// does not match.
inline constexpr char kCancelCaption[] = "&Cancel";
inline constexpr char kCancelRequested[] = "Cancel Requested!";

// The status events.
inline constexpr char kError[] = "ERROR";
inline constexpr char kBusy[] = "BUSY";
inline constexpr char kComplete[] = "COMPLETE";
inline constexpr char kNoErrors[] = "No Errors";
inline constexpr char kErrorOccurred[] = "Error Occurred";

// Captions of the runs.
inline constexpr char kReadCaption[] = "Write Assignment to Local Computer";
inline constexpr char kReadMieCaption[] = "Write MIE estimate to Local Computer";
inline constexpr char kWriteCaption[] = "Save Collected Information";
inline constexpr char kInterfaceError[] = "Interface Error";
inline constexpr char kInvalidCommand[] = "Invalid I/O Command";
inline constexpr char kProgramError[] = "Program Error";

// Reading the assignment.
inline constexpr char kReadingAssignment[] = "Reading Assignment: ";
inline constexpr char kReadingBasename[] = "Reading Assignment Basename: ";
inline constexpr char kConnected[] = "Connected to Server!";
inline constexpr char kDisplayingStatus[] = "Displaying status fields";
inline constexpr char kClaimPrefix[] = "Claim #: ";
inline constexpr char kPolicyPrefix[] = "Policy #: ";
inline constexpr char kInsCoPrefix[] = "Insurance Co: ";

// The upload.
inline constexpr char kErrorEncountered[] = "Error Encountered!";
inline constexpr char kAccumulating[] = "Accumulating Upload Information";
inline constexpr char kUploadingInformation[] = "Uploading Information";
// Joined with kOf around two counts: the third of seven steps reads "Uploading Step 3 of 7". The
// blanks at the ends belong to the texts, as the upload loop adds none.
inline constexpr char kUploadingStep[] = "Uploading Step ";
inline constexpr char kOf[] = " of ";
inline constexpr char kFailureTitle[] = "Failure occurred uploading data";
// The number put after it counts the failures reported in the whole run, not those of the step at
// hand.
inline constexpr char kFailureNumber[] = "Failure #";
inline constexpr char kResumeQuestion[] = "Do you want to resume sending?";
// Stands in the box where kResumeQuestion would, once an unattended run has used up its resumes.
inline constexpr char kNoRetriesLeft[] = "No retries are left: the upload stops here.";
// Goes with kWaitingSuffix around the seconds: the third round reads "Waiting 4 s before trying
// again".
inline constexpr char kWaitingPrefix[] = "Waiting ";
inline constexpr char kWaitingSuffix[] = " s before trying again";
inline constexpr char kCancelUpload[] = "Cancel Upload";
inline constexpr char kAreYouSure[] = "Are you sure?";
inline constexpr char kCrLf[] = "\r\n";
// Starts the report of a failed step: this prefix, the action, a line break and then the detail,
// which for a failed file transfer begins with kErrorPrefix.
inline constexpr char kActionPrefix[] = "Action: ";
inline constexpr char kErrorPrefix[] = "Error: ";
// The action reported while a step is still being prepared, before its kind picks one of the names
// below; a failure to make an identifier comes under it.
inline constexpr char kSetup[] = "Setup";
inline constexpr char kBeginTransaction[] = "Begin Transaction";
inline constexpr char kUploadingImage[] = "Uploading Image";
inline constexpr char kUploadingFileAttachment[] = "Uploading File Attachment";
inline constexpr char kUploadingPrintDocument[] = "Uploading Print Document";
inline constexpr char kUploadingEstimate[] = "Uploading EMS Estimate";
inline constexpr char kCommitting[] = "Committing Transaction";

// The downloads.
inline constexpr char kCannotTransferAssignment[] = "Cannot Transfer Assignment";
inline constexpr char kNoDestinations[] = "No assignment destinations have been defined in Setup";
inline constexpr char kNoEmsData[] = "No EMS data exists for this assignment.";
inline constexpr char kCannotDownload[] = "Cannot Download";
inline constexpr char kNoMieData[] = "No MIE data exists for this assignment.";
inline constexpr char kTransferNotComplete[] = "Transfer Not Complete!";
inline constexpr char kEnvelopeExport[] = "EMSEnvelope";

// Reasons of runs that end without a box of their own.
inline constexpr char kCancelledByUser[] = "The user cancelled the upload";
inline constexpr char kNoLocationChosen[] = "No delivery location was chosen";

}  // namespace brisken::transfer::text
