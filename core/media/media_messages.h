// The texts of the photo, print-capture and attachment windows and message boxes, in one place.
#pragma once

namespace brisken::media::text {

// Photo picker.
inline constexpr char kPickerCaption[] = "Digital Photos";
inline constexpr char kPickerCaptionByVin[] = "Digital Photos by VIN (";
inline constexpr char kAttachPhotosTitle[] = "Attach Photos";
inline constexpr char kVinPromptTail[] =
    " photos have been detected for this VIN.  Do you want to attach ALL of them now?";
inline constexpr char kPhotosNotAttached[] = "These photos could not be attached:";
inline constexpr char kVinEmpty[] = "VIN cannot be empty";
inline constexpr char kVinNotAlphanumeric[] =
    "VIN photo matching only works on alphanumeric characters";

// Print capture.
inline constexpr char kNoticeTitle[] = "Notice";
inline constexpr char kAttachPrintedDoc[] = "Printed document was received, attach to claim? ";
inline constexpr char kDocumentCaption[] = "Document";
// The size notice reads head + MaxKperPDF + tail.
inline constexpr char kPdfTooLargeHead[] =
    "The printed document you selected to attach\r\nis larger than ";
inline constexpr char kPdfTooLargeTail[] = "K.  This file is too\r\nlarge to be transmitted.";
// A captured document that is declined or too large stays where it was found; the question and
// the size notice add where that is.
inline constexpr char kDeclinedStaysAt[] = "\r\n\r\nIf not, it stays at ";
inline constexpr char kDocumentLeftAt[] = "\r\n\r\nIt was left at ";
inline constexpr char kIncompletePdf[] = " does not end like a whole PDF document.";
inline constexpr char kLeftInPlace[] = "\r\nIt was not attached and was left where it is.";

// File attachments.
inline constexpr char kOpenFileTitle[] = "Select File(s) to Attach";
inline constexpr char kOpenFileFilter[] = "All Files (*.*)|*.*";
inline constexpr char kManualAttachment[] = "Manual Attachment";
inline constexpr char kCannotAttachFileTitle[] = "Cannot Attach File";
inline constexpr char kFileTooLarge[] = "File too large (";
inline constexpr char kNoFilesAttachedTitle[] = "No Files Attached";
inline constexpr char kNoFilesAttached[] = "No files were attached.";
inline constexpr char kFilesAttachedTitle[] = "Files Attached";
inline constexpr char kFilesAttachedTail[] = " files attached.";
inline constexpr char kAttachmentErrorTitle[] = "Error";
inline constexpr char kAttachmentError[] = "Attachment Error: ";
inline constexpr char kDialogCancelled[] = "Cancel was selected.";

}  // namespace brisken::media::text
