/*
 * Works out which files on disk belong to an estimate and records each with its size and type
 * number. The system letter picks the naming: lettered for M, plain for C, A and P, a fixed pair
 * for ">", and an empty list for other letters. Append adds to the list and the total together, so
 * they agree once BuildEstimateFileList has cleared both.
 */
#include "core/ems/estimate_files.h"

#include "core/ems/member_names.h"
#include "platform/fs.h"

namespace brisken::ems {
namespace {

void Append(EstimateSummary& record, const std::string& path, int64_t size, int type) {
  record.files.push_back({path, size, type});
  record.total_size += size;
}

// A system whose estimates are exactly two files, whatever exists.
void BuildTwoFileEstimate(platform::CaseInsensitiveResolver& resolver, EstimateSummary& record) {
  int type = 0;
  for (const char* ending : {".adm", ".de"}) {
    std::string path = record.base_name + ending;
    std::string on_disk = ResolveMember(resolver, path);
    // A name that does not resolve is still listed as built, and a size that cannot be had counts
    // as 0. The ".adm" file gets type 0 and the ".de" file type 1.
    if (!on_disk.empty()) path = on_disk;
    Append(record, path, platform::FileSizeOf(path).value_or(0), type++);
  }
}

}  // namespace

void BuildEstimateFileList(EmsState& state, platform::Env* env, EstimateSummary& record) {
  record.files.clear();
  record.total_size = 0;
  platform::CaseInsensitiveResolver resolver;

  const std::string& letter = record.system_letter;
  bool lettered;
  if (letter == "m" || letter == "M") {
    lettered = true;
  } else if (letter == "c" || letter == "C" || letter == "a" || letter == "A" || letter == "p" ||
             letter == "P") {
    lettered = false;
  } else if (letter == ">") {
    BuildTwoFileEstimate(resolver, record);
    return;
  } else {
    return;
  }
  // The files on disk outweigh the letter: if 12345a.ad1 exists, even a "C" estimate is collected
  // as 12345a.ad1, 12345b.ad2 and 12345v.veh.
  if (!ResolveExistingFile(resolver, record.base_name + "a.ad1").empty()) lettered = true;

  for (int type = 0; type < kEmsFileTypeCount; ++type) {
    const EmsFileType& t = state.file_types[type];
    const std::string& ending = lettered ? t.lettered_ending : t.plain_ending;
    std::string path;
    if (type == kMieFileType) {
      // The MIE file has a path of its own, not derived from the base name; when that is empty,
      // the type is skipped below.
      path = record.mie_path;
    } else if (ending != kNoFileEnding) {
      path = record.base_name + ending;
    }
    std::string on_disk = path.empty() ? "" : ResolveExistingFile(resolver, path);
    if (!on_disk.empty()) {
      Append(record, on_disk, platform::FileSizeOf(on_disk).value_or(0), type);
    }
    env->ProcessPendingEvents();
  }
}

}  // namespace brisken::ems
