// The names of the program's windows, as the UI port and GetFormStatus know them.
#pragma once

namespace brisken {

inline constexpr char kHelperWindow[] = "frmHelper";
inline constexpr char kImagePicker[] = "frmImagePicker";
inline constexpr char kEstimatePicker[] = "frmEMSSelect";
inline constexpr char kLocalSetup[] = "frmLocalSetup";
inline constexpr char kTransferWindow[] = "frmIO";
inline constexpr char kFolderPicker[] = "frmSelDir";
inline constexpr char kFormatChooser[] = "frmFormats";
inline constexpr char kAutoAttach[] = "frmAutoAtt";

}  // namespace brisken
