/*
 * Finds the envelopes in the estimate folders and turns the newest usable ones into candidates.
 * FindAndSortQuoteFiles collects files through GetQuoteDirectory and sorts them oldest first;
 * LoadCandidateList relies on that order, because it walks backwards and stops at the cap. A
 * resolver passed along takes over the folder names already read, for later lookups of the
 * neighbouring tables.
 */
#include <algorithm>

#include "core/config/file_helpers.h"
#include "core/ems/estimate_candidates.h"
#include "core/ems/xbase.h"
#include "platform/file_io.h"
#include "platform/text_encoding.h"

namespace brisken::ems {
namespace {

std::string TextOf(clsXBASE& table, const char* field) {
  FieldValue v;
  table.GetFieldData(field, &v);
  return v.ToText();
}

// "*.env" in any letter case, checked without the general wildcard match: a folder holds tens of
// thousands of names.
bool IsEnvelopeName(std::string_view name) {
  const size_t n = name.size();
  // Setting bit 0x20 turns 'E' (0x45) into 'e' (0x65), and no other byte except 'e' itself gives
  // that value. The length test must come first, since n - 4 would wrap around for a shorter name.
  return n >= 4 && name[n - 4] == '.' && (name[n - 3] | 0x20) == 'e' &&
         (name[n - 2] | 0x20) == 'n' && (name[n - 1] | 0x20) == 'v';
}

}  // namespace

int16_t SystemCodeOf(const std::string& letter) {
  if (letter == "A" || letter == "a") return 1;
  if (letter == "C" || letter == "c") return 2;
  if (letter == "M" || letter == "m") return 3;
  if (letter == "P" || letter == "p") return 4;
  return 0;
}

std::string SystemLetterOf(int16_t code) {
  // The blank at index 0 lets a code serve as its own index: 3 gives 'M'. The range test sends
  // negative and larger codes to the blank as well.
  static constexpr char kLetters[] = " ACMP";
  return std::string(1, code >= 1 && code <= 4 ? kLetters[code] : ' ');
}

void GetQuoteDirectory(const std::string& folder, std::vector<QuoteFile>* list,
                       platform::CaseInsensitiveResolver* resolver) {
  if (folder.empty() || !config::FolderExists(folder)) return;
  // One read of the folder and one stat per ".env" file; the names read serve to resolve the
  // members of the candidates later, so the folder is never listed twice.
  platform::FolderIndex listing;
  std::string unused;
  if (!listing.Load(folder, &unused)) return;
  const platform::OpenFolder dir(folder);
  if (!dir.ok()) return;
  for (size_t i = 0; i < listing.size(); ++i) {
    const std::string_view name = listing.name(i);
    if (!IsEnvelopeName(name)) continue;
    const std::optional<platform::FileInfo> info = dir.InfoOfEntry(name);
    // A folder named like an envelope, or an entry that cannot be examined, is left out.
    if (!info || !info->is_regular) continue;
    list->push_back({info->mtime, platform::JoinPath(folder, std::string(name)), info->size});
  }
  if (resolver != nullptr) {
    // Taking the parent of a made-up member "x" yields the folder in the same form as the parent
    // of a listed path, which is also built with JoinPath. The listing is moved away here, so this
    // must stay after the loop that reads it.
    resolver->Adopt(platform::ParentOf(platform::JoinPath(folder, "x")), std::move(listing));
  }
}

std::vector<QuoteFile> FindAndSortQuoteFiles(const std::vector<std::string>& folders,
                                             platform::CaseInsensitiveResolver* resolver) {
  std::vector<QuoteFile> list;
  for (const std::string& folder : folders)
    GetQuoteDirectory(config::Trim(folder), &list, resolver);
  // Equal times go by path without regard to case, as Windows orders names.
  std::sort(list.begin(), list.end(), [](const QuoteFile& a, const QuoteFile& b) {
    if (a.modified != b.modified) return a.modified < b.modified;
    const std::string fa = platform::FoldCase(a.path), fb = platform::FoldCase(b.path);
    // Paths that differ only in case are ordered by their exact text, so the result does not
    // depend on the order in which the folders delivered them.
    return fa != fb ? fa < fb : a.path < b.path;
  });
  return list;
}

std::vector<EstimateCandidate> LoadCandidateList(const std::vector<QuoteFile>& sorted) {
  std::vector<EstimateCandidate> candidates;
  clsXBASE envelope;
  // The cap counts the candidates kept, not the files tried: with 30 rejects among the newest
  // files, up to 150 are opened.
  for (auto it = sorted.rbegin();
       it != sorted.rend() && static_cast<int>(candidates.size()) < kMaxCandidates; ++it) {
    if (!envelope.OpenFile(it->path)) continue;
    if (!envelope.ReadRecord(1)) {
      // One reader serves all the envelopes, so each way out of the loop body after a successful
      // open closes it.
      envelope.CloseFile();
      continue;
    }
    std::string trans_type = TextOf(envelope, "TRANS_TYPE");
    // TextOf does no trimming of its own and the comparison is exact, so a lower-case "e" is
    // rejected too.
    if (trans_type != "E" && trans_type != "S") {
      envelope.CloseFile();
      continue;
    }
    EstimateCandidate c;
    c.envelope_path = it->path;
    c.file_date = it->modified;
    c.file_length = it->size;
    c.supplement = trans_type == "S";
    c.system_code = SystemCodeOf(TextOf(envelope, "EST_SYSTEM"));
    c.estimate_id = TextOf(envelope, "ESTFILE_ID");
    c.status = TextOf(envelope, "STATUS");
    c.supplement_number = TextOf(envelope, "SUPP_NO");
    candidates.push_back(std::move(c));
    envelope.CloseFile();
  }
  return candidates;
}

}  // namespace brisken::ems
