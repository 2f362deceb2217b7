// The assignment writer: fetches the assignment parts that the chosen delivery locations need into
// the session folder and copies them into each location under the names of its layout (Mitchell,
// CCC, ADP or a single MIE file). Each layout's parts wait in a folder of their own inside the
// session folder, so one run can deliver several layouts, each with its own parts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/config/settings.h"
#include "core/ems/ems_state.h"
#include "platform/env.h"

namespace brisken::ems {

// What the writer asks of the transfer window that runs it.
class AssignmentWindow {
 public:
  // One assignment part from the server; true with its bytes (possibly none).
  virtual bool GetAssignmentEMS(const std::string& assignment_guid, const std::string& part,
                                std::string* data, std::string* message) = 0;
  // The assignment's base name from the server; "" on failure, with *message saying why.
  virtual std::string ReadAssignmentBasename(std::string* message) = 0;
  virtual void DrawStatus(int16_t percent) = 0;
  virtual bool CancelRequested() const = 0;

 protected:
  ~AssignmentWindow() = default;
};

inline constexpr char kFormatMitchell[] = "EMS: Mitchell";
inline constexpr char kFormatAudatex[] = "EMS: Audatex";
inline constexpr char kFormatCCC[] = "EMS: CCC";
inline constexpr char kFormatMIE[] = "Custom #1";
inline constexpr char kFormatXactimate[] = "Xactimate";

// A name from the server reduced to a plain file name: what follows the last folder separator,
// without control characters, blanks at either end, or leading dots and dashes. "" when nothing
// usable is left.
std::string PlainFileName(const std::string& name);

// Copies source into a new hidden file in folder, named after name, and puts it on the disk;
// *staged gets its path. False with *error (the system's description) on failure; nothing is left
// behind then.
bool StageCopy(const std::string& source, const std::string& folder, const std::string& name,
               std::string* staged, std::string* error);

// Renames staged files (staged path, final path) into place, the first of them last, so that an
// importer that looks for it finds the rest already there; a link planted under a final name is
// replaced, never followed. On failure nothing of the set is left, staged or final.
bool LandStagedFiles(const std::vector<std::pair<std::string, std::string>>& files,
                     std::string* error);

class AssignmentWriter {
 public:
  // settings: the delivery locations; selection: five "Y"/"N", one per location.
  AssignmentWriter(platform::Env* env, const EmsState& ems, const config::SettingsRecord& settings,
                   std::string selection, std::string session_folder, std::string assignment_guid,
                   AssignmentWindow& window);

  bool WriteAssignment(std::string* message);
  // Fetches part j into its temporary file (none when the server's part is empty).
  bool FetchAssignmentPart(int j, std::string* message);
  bool WriteMitchellAssignment(const std::string& folder, std::string* message);
  bool WriteCCCAssignment(const std::string& folder, std::string* message);
  bool WriteADPAssignment(const std::string& folder, std::string* message);
  bool WriteMIEAssignment(const std::string& folder, std::string* message);

  // The session file that receives part j.
  std::string TempPathOf(int j) const;
  // Every file the run wrote into a delivery location, in order.
  const std::vector<std::string>& written() const { return written_; }

 private:
  // The common frame of the four writers: check the folder, choose the base name (numbered for
  // Mitchell, else the server's), copy parts [first, first + endings.size()) as base + ending.
  // The set lands whole or not at all: every file is written under a hidden name and flushed
  // first, and renamed into place only when all are, the envelope (the first ending) last.
  bool WriteLayout(const char* start_message, const std::string& folder, int first,
                   const std::vector<std::string>& endings, bool numbered, std::string* message);
  // The base name from the server for the CCC, ADP and MIE layouts.
  bool ServerBaseName(std::string* base, std::string* message);
  bool WriteByFormat(const std::string& format, const std::string& folder, bool* result,
                     std::string* message);

  platform::Env* env_;
  const EmsState& ems_;
  const config::SettingsRecord& settings_;
  std::string selection_;
  std::string session_folder_;
  std::string assignment_guid_;
  AssignmentWindow& window_;
  std::vector<std::string> written_;
};

}  // namespace brisken::ems
