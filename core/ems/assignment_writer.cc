/*
 * Delivers one assignment to up to five folders in two passes: it fetches the parts that the
 * selected locations' formats need into the session folder, then copies them into each usable
 * location under that layout's file names. Parts are numbered 0 to 17 and a layout owns a
 * consecutive run of them, so it is described by a first number and an ordered list of endings.
 * Copies are staged under hidden names and then renamed as a set. The window object supplies the
 * server data, shows progress and reports a cancel. The layout writers need their parts fetched
 * beforehand.
 */
#include "core/ems/assignment_writer.h"

#include <cmath>
#include <memory>
#include <optional>
#include <random>

#include "core/config/file_helpers.h"
#include "core/ems/ems_messages.h"
#include "platform/files.h"
#include "platform/fs.h"

namespace brisken::ems {
namespace {

constexpr int kPartCount = 18;

// Parts of each layout, as numbers into AssignmentParts.
constexpr int kMitchellFirst = 0, kMitchellCount = 7;
// The runs must not overlap and must match the order of assignment_parts: Mitchell 0 to 6, ADP 7
// to 11, CCC 12 to 16, MIE 17.
constexpr int kADPFirst = 7, kADPCount = 5;
constexpr int kCCCFirst = 12, kCCCCount = 5;
constexpr int kMIEPart = 17;

std::string WithError(const std::string& message, const std::string& description) {
  return message + msg::kErrorLead + description + msg::kErrorTail;
}

// The numbered base of a Mitchell delivery: "A" and a random number below a million.
std::string RandomMitchellBase(platform::Env* env) {
  static std::optional<std::mt19937> random;  // seeded from the clock once per process
  if (!random) random.emplace(static_cast<uint32_t>(env->SecondsSinceMidnight() * 1000));
  const double draw = std::generate_canonical<double, 32>(*random);
  // The draw lies in [0, 1), so the number runs from 0 to 999999 and gets no leading zeros: 0.25
  // gives 249999.75, rounded to "A250000", and 0.00001 gives "A10".
  return "A" + std::to_string(static_cast<long>(std::nearbyint(draw * 999999)));
}

}  // namespace

std::string PlainFileName(const std::string& name) {
  std::string plain = config::FileNameOf(name);
  std::string kept;
  for (char c : plain) {
    // Compared as unsigned so that bytes from 0x80 up, as in UTF-8 names, are kept; as a signed
    // char they would be negative and fall below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) kept += c;
  }
  // Control characters are dropped first, so blanks they shielded at the ends are trimmed too. The
  // next step turns ".-A12" into "A12" and a name of only dots and dashes into "".
  kept = config::Trim(kept);
  const size_t start = kept.find_first_not_of(".-");
  return start == std::string::npos ? "" : kept.substr(start);
}

bool StageCopy(const std::string& source, const std::string& folder, const std::string& name,
               std::string* staged, std::string* error) {
  std::unique_ptr<platform::InputFile> in = platform::InputFile::Open(source, error);
  if (!in) return false;
  std::unique_ptr<platform::OutputFile> out =
      platform::OutputFile::CreateHidden(folder, name, staged, error);
  if (!out) return false;
  bool ok = true;
  char buffer[1 << 16];
  for (;;) {
    const int64_t n = in->Read(buffer, sizeof buffer, error);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (!(ok = out->Write(buffer, static_cast<size_t>(n), error))) break;
  }
  ok = ok && out->Flush(error);
  // Close stands first in the expression so that it runs even after a failed copy, and the staged
  // file is removed only after that.
  ok = out->Close(error) && ok;
  if (!ok) platform::RemoveFile(*staged);
  return ok;
}

bool LandStagedFiles(const std::vector<std::pair<std::string, std::string>>& files,
                     std::string* error) {
  const size_t n = files.size();
  for (size_t k = 1; k <= n; ++k) {
    // k % n puts entry 0 at the end: with five files the order is 1, 2, 3, 4, 0.
    const auto& [staged, final_path] = files[k % n];
    if (platform::RenameReplacing(staged, final_path, error)) continue;
    // If the rename at k = 3 of five fails, final files 1 and 2 are removed, then the staged files
    // 3, 4 and 0, which had not been renamed.
    for (size_t undo = 1; undo < k; ++undo) platform::RemoveFile(files[undo % n].second);
    for (size_t rest = k; rest <= n; ++rest) platform::RemoveFile(files[rest % n].first);
    return false;
  }
  if (n > 0) platform::FlushFolder(platform::ParentOf(files[0].second));
  return true;
}

AssignmentWriter::AssignmentWriter(platform::Env* env, const EmsState& ems,
                                   const config::SettingsRecord& settings, std::string selection,
                                   std::string session_folder, std::string assignment_guid,
                                   AssignmentWindow& window)
    : env_(env),
      ems_(ems),
      settings_(settings),
      selection_(std::move(selection)),
      session_folder_(std::move(session_folder)),
      assignment_guid_(std::move(assignment_guid)),
      window_(window) {}

std::string AssignmentWriter::TempPathOf(int j) const {
  const AssignmentPart& part = ems_.assignment_parts[static_cast<size_t>(j)];
  // "MIT", "ADP", "CCC" or "MIE": the layouts share temporary names, so each waits apart.
  return platform::JoinPath(platform::JoinPath(session_folder_, part.part_name.substr(0, 3)),
                            part.temp_file);
}

bool AssignmentWriter::WriteAssignment(std::string* message) {
  std::string flags = "NNNNN";
  bool need[kPartCount] = {};
  auto mark = [&](int first, int count) {
    for (int j = first; j < first + count; ++j) need[j] = true;
  };
  for (int i = 1; i <= 5; ++i) {
    const std::string& folder = settings_.delivery_folder[i];
    // A selection shorter than five characters picks no location. This also keeps the index in
    // range in the write loop, which reads selection_ only where flags has a Y.
    if (folder.empty() || selection_.size() < 5 || selection_[i - 1] != 'Y') continue;
    if (config::FolderExists(folder)) flags[i - 1] = 'Y';
    // Location 5 keeps its format in slot 6, as the setup form stores it.
    const std::string& format = settings_.delivery_format[i == 5 ? 6 : i];
    if (format == kFormatAudatex) mark(kADPFirst, kADPCount);
    if (format == kFormatCCC) mark(kCCCFirst, kCCCCount);
    if (format == kFormatMitchell) mark(kMitchellFirst, kMitchellCount);
    if (format == kFormatMIE) mark(kMIEPart, 1);
  }
  if (flags == "NNNNN") {
    *message = msg::kNoValidExportPaths;
    return false;
  }
  for (int j = 0; j < kPartCount; ++j) {
    if (window_.CancelRequested()) {
      *message = msg::kUserCancelled;
      return false;
    }
    if (need[j] && !FetchAssignmentPart(j, message)) return false;
    // Fetching moves the status from 7 (j = 0) to 75 (j = 17), counting skipped parts too; the
    // write loop goes on from 80 to 100.
    window_.DrawStatus(static_cast<int16_t>(j * 4 + 7));
  }
  // A later location's success stands for the run, as the estimating systems only need one copy.
  bool result = false;
  std::string last_message;
  for (int i = 1; i <= 5; ++i) {
    if (flags[i - 1] == 'Y' && selection_[i - 1] == 'Y') {
      WriteByFormat(settings_.delivery_format[i == 5 ? 6 : i], settings_.delivery_folder[i],
                    &result, &last_message);
    }
    window_.DrawStatus(static_cast<int16_t>(i * 5 + 75));
  }
  if (result) {
    window_.DrawStatus(100);
    return true;
  }
  *message = last_message;
  return false;
}

bool AssignmentWriter::WriteByFormat(const std::string& format, const std::string& folder,
                                     bool* result, std::string* message) {
  if (format == kFormatMitchell) return *result = WriteMitchellAssignment(folder, message);
  if (format == kFormatCCC) return *result = WriteCCCAssignment(folder, message);
  if (format == kFormatAudatex) return *result = WriteADPAssignment(folder, message);
  if (format == kFormatMIE) return *result = WriteMIEAssignment(folder, message);
  // These two write nothing and count as done; no parts were marked for them either.
  if (format == kFormatXactimate || format == config::kNotDefined) return *result = true;
  return false;
}

bool AssignmentWriter::FetchAssignmentPart(int j, std::string* message) {
  const std::string caption = ems_.file_types[static_cast<size_t>(j)].caption;
  // Without a session folder the parts would land wherever the process happens to run.
  if (session_folder_.empty()) {
    *message =
        WithError(msg::kCannotSaveTempPrefix + caption, "no session folder (Init has not run)");
    return false;
  }
  const std::string path = TempPathOf(j);
  platform::MakeFolder(platform::ParentOf(path));
  // The old file goes before the fetch, so that an empty part or a failed fetch does not leave
  // earlier data here to be delivered.
  platform::RemoveFile(path);
  if (config::FileExists(path)) {
    *message = msg::kCannotDeleteTempPrefix + path;
    return false;
  }
  std::string data;
  const std::string part = ems_.assignment_parts[static_cast<size_t>(j)].part_name;
  if (!window_.GetAssignmentEMS(assignment_guid_, part, &data, message)) return false;
  if (data.empty()) return true;
  std::string why;
  std::unique_ptr<platform::OutputFile> file =
      platform::OutputFile::Open(path, platform::OutputFile::Mode::kReuse, &why);
  bool ok =
      file && file->Write(data, &why) && file->SetSize(static_cast<int64_t>(data.size()), &why);
  if (file) ok = file->Close(&why) && ok;
  if (!ok) {
    platform::RemoveFile(path);
    *message = WithError(msg::kCannotSaveTempPrefix + caption, why);
  }
  return ok;
}

bool AssignmentWriter::WriteLayout(const char* start_message, const std::string& folder, int first,
                                   const std::vector<std::string>& endings, bool numbered,
                                   std::string* message) {
  *message = start_message;
  if (!config::FolderExists(folder)) {
    *message = msg::kInvalidDestination;
    return false;
  }
  std::string base;
  if (numbered) {
    // Draws again while the folder holds a name matching base.*, such as the ".env" of an earlier
    // delivery under the same number.
    do {
      base = RandomMitchellBase(env_);
    } while (!platform::ListDirectory(folder, base + ".*", true).empty());
  } else if (!ServerBaseName(&base, message)) {
    return false;
  }
  std::vector<std::pair<std::string, std::string>> staged;
  std::string error;
  for (size_t k = 0; k < endings.size(); ++k) {
    const std::string name = base + endings[k];
    std::string path;
    // Ending k belongs to part first + k: for CCC, k = 1 takes part 13 and names it base + ".ad1".
    // On failure the loop below removes the copies staged earlier, while StageCopy removes its
    // own.
    if (!StageCopy(TempPathOf(first + static_cast<int>(k)), folder, name, &path, &error)) {
      for (const auto& file : staged) platform::RemoveFile(file.first);
      *message = WithError(start_message, error);
      return false;
    }
    staged.emplace_back(path, platform::JoinPath(folder, name));
  }
  if (!LandStagedFiles(staged, &error)) {
    *message = WithError(start_message, error);
    return false;
  }
  for (const auto& file : staged) written_.push_back(file.second);
  *message = msg::kOk;
  return true;
}

bool AssignmentWriter::ServerBaseName(std::string* base, std::string* message) {
  const std::string raw = window_.ReadAssignmentBasename(message);
  *base = PlainFileName(raw);
  if (!base->empty()) return true;
  // A failed read already says why; a name that reduces to nothing gets its own message.
  if (*message == msg::kOk) *message = msg::kUnusableBaseNamePrefix + raw + "\"";
  return false;
}

// The endings must follow the order of parts 0 to 6, with the envelope first so that it is renamed
// last. Base "A250000" gives "A250000.env", "A250000a.ad1" and so on.
bool AssignmentWriter::WriteMitchellAssignment(const std::string& folder, std::string* message) {
  return WriteLayout(msg::kWritingMitchell, folder, kMitchellFirst,
                     {".env", "a.ad1", "b.ad2", "v.veh", "a.dbt", "b.dbt", "v.dbt"}, true, message);
}

bool AssignmentWriter::WriteCCCAssignment(const std::string& folder, std::string* message) {
  return WriteLayout(msg::kWritingCCC, folder, kCCCFirst, {".env", ".ad1", ".ad2", ".veh", ".dbt"},
                     false, message);
}

bool AssignmentWriter::WriteADPAssignment(const std::string& folder, std::string* message) {
  return WriteLayout(msg::kWritingADP, folder, kADPFirst, {".env", ".ad1", ".ad2", ".veh", ".dbt"},
                     false, message);
}

bool AssignmentWriter::WriteMIEAssignment(const std::string& folder, std::string* message) {
  return WriteLayout(msg::kWritingMIE, folder, kMIEPart, {".mie"}, false, message);
}

}  // namespace brisken::ems
