// Print capture: documents printed to a PDF printer that writes into the session folder, and PDF
// files saved into the two monitored folders, are moved into the session folder under a numbered
// name, offered to the user and appended to PrintDocs. The helper timer drives PollPrintCapture
// once a second.
#pragma once

#include <ctime>
#include <string>

#include "core/media/media_deps.h"

namespace brisken::media {

// Arms capture as the settings say (PDFDriver, MonitorPDFPath). False, changing nothing, before a
// successful Init (initialised false) or while printer capture is already armed.
bool StartPrintCapture(const MediaDeps& deps, bool initialised);
// Disarms both mechanisms and removes the printer's output setting again.
void StopPrintCapture(const MediaDeps& deps);
// One pulse: looks at the monitored folders and the session folder and takes what has arrived. A
// document still being written (see document_readiness.h) is left for a later pulse; a declined
// or too large one stays where it was. A poll that starts while another one waits for the user
// returns at once.
void PollPrintCapture(const MediaDeps& deps);

// Appends path to PrintDocs with caption when it fits the MaxKperPDF limit and, when ask is set,
// the user agrees. A document too large gets the "Notice" message. True when appended.
bool ConfirmPrintDoc(const MediaDeps& deps, const std::string& path, const std::string& caption,
                     bool ask);

// The newest modification time of a PDF in folder, and never earlier than 1 January 2001 01:00
// local time.
std::time_t NewestPdfTime(const std::string& folder);
// Offers every finished PDF of folder modified after *baseline, oldest first, and advances
// *baseline past them, but never past a document left for a later pulse. True when a document was
// offered.
bool CheckPdfFolder(const MediaDeps& deps, const std::string& folder, std::time_t* baseline);

// The system-modal "Notice" box of print capture.
platform::MsgAnswer ShowNotice(platform::UiPort* ui, const std::string& text,
                               platform::MsgButtons buttons = platform::MsgButtons::kOk);

// <session folder>/<print document counter>.pdf
std::string CapturedDocFileName(const MediaDeps& deps);

}  // namespace brisken::media
