// The candidates of the estimate picker: the ".env" files of the estimate folders, newest first,
// capped at 120. Listing opens only the envelopes; the other tables of a candidate are read when
// its details are first needed.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/estimate_summary.h"
#include "platform/fs.h"

namespace brisken::ems {

inline constexpr int kMaxCandidates = 120;

// One ".env" file found in an estimate folder.
struct QuoteFile {
  std::time_t modified = 0;
  std::string path;
  int64_t size = 0;
};

// The envelope gives the estimate ID and the supplement number; the details give the other
// fields, and the company, claimant and VIN, each with its trailing blanks removed.
struct EstimateCandidate : EstimateFields {
  std::string envelope_path;
  std::time_t file_date = 0;
  int64_t file_length = 0;
  int16_t system_code = 0;  // A 1, C 2, M 3, P 4, anything else 0
  bool supplement = false;  // TRANS_TYPE "S"
  std::string status;

  bool details_loaded = false;
  std::string insurance_company;
  std::string claimant;  // only when the customer is the claimant
  std::string vin;
  std::optional<int32_t> total_cents;  // none when N_TTL_AMT is missing, blank or no number
};

// Adds the ".env" files of folder (any letter case) to *list; a missing folder adds nothing. The
// names of the folder are handed to resolver, when given, which then resolves the members of
// these estimates without listing the folder again.
void GetQuoteDirectory(const std::string& folder, std::vector<QuoteFile>* list,
                       platform::CaseInsensitiveResolver* resolver = nullptr);

// The ".env" files of the given folders (blanks trimmed, "" skipped), oldest first; equal times
// in path order without regard to case.
std::vector<QuoteFile> FindAndSortQuoteFiles(const std::vector<std::string>& folders,
                                             platform::CaseInsensitiveResolver* resolver = nullptr);

// Walks the sorted list from its newest end and keeps up to 120 envelopes that open, read and
// hold TRANS_TYPE "E" or "S". Details are not loaded.
std::vector<EstimateCandidate> LoadCandidateList(const std::vector<QuoteFile>& sorted);

// Reads admin-1, admin-2 (only for a claimant customer), vehicle and totals of one candidate. A
// table that cannot be read leaves its members empty. Keep one resolver for a whole listing.
void LoadCandidateDetails(EstimateCandidate& candidate,
                          platform::CaseInsensitiveResolver& resolver);

// System code of an EST_SYSTEM letter.
int16_t SystemCodeOf(const std::string& letter);
// The upper-case letter of a system code ("A", "C", "M", "P"); a blank for 0 or an unknown code.
std::string SystemLetterOf(int16_t code);
// Trailing blanks removed.
std::string TrimRight(const std::string& text);
// "LAST, FIRST", "LAST" or "FIRST", each trimmed on the right; no company fallback.
std::string JoinLastFirst(const std::string& last, const std::string& first);

}  // namespace brisken::ems
