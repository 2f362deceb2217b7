// Print capture: documents printed to a PDF printer that writes into the session folder, and PDF
// files saved into the two monitored folders, are moved into the session folder under a numbered
// name, offered to the user and appended to PrintDocs. The helper timer drives PollPrintCapture
// once a second.
#pragma once

#include <ctime>
#include <string>

#include "core/process_state.h"

namespace brisken::media {

// Arms capture as the settings say (PDFDriver, MonitorPDFPath). False, changing nothing, before a
// successful Init or while printer capture is already armed.
bool StartPrintCapture(ProcessState& state);
// Disarms both mechanisms and removes the printer's output setting again.
void StopPrintCapture(ProcessState& state);
// One pulse: looks at the monitored folders and the session folder and takes what has arrived. A
// file still being written (locked by its writer, or changed since the last look and modified in
// the last two seconds) is left for a later pulse. A poll that starts while another one waits for
// the user returns at once.
void PollPrintCapture(ProcessState& state);

// Appends path to PrintDocs with caption when it fits the MaxKperPDF limit and, when ask is set,
// the user agrees. A document too large gets the "Notice" message. True when appended.
bool ConfirmPrintDoc(ProcessState& state, const std::string& path, const std::string& caption,
                     bool ask);

// The newest modification time of a PDF in folder, and never earlier than 1 January 2001 01:00
// local time.
std::time_t NewestPdfTime(const std::string& folder);
// Takes every PDF of folder modified after *baseline, oldest first, and advances *baseline to the
// newest taken. Stops at a file still being written; *baseline then stays before it. True when a
// document was taken.
bool CheckPdfFolder(ProcessState& state, const std::string& folder, std::time_t* baseline);

// <session folder>/<print document counter>.pdf
std::string CapturedDocFileName(const ProcessState& state);

}  // namespace brisken::media
