/*
 * Keeps three lists of files and one of estimate summaries, addressed by a ListKind. FileList maps
 * a kind to its vector and gives null for the others; RemoveListEntry, ClearList and Count test
 * kEstimates first because its entries have another type. Positions passed in count from 1, while
 * the vectors count from 0.
 */
#include "core/automation/item_lists.h"

#include <utility>

namespace brisken::automation {

// The match is exact, case included: "photos" gives kNone, for which FileList has no vector.
ListKind ListKindOf(const std::string& name) {
  if (name == "Photos") return ListKind::kPhotos;
  if (name == "PrintDocs") return ListKind::kPrintDocs;
  if (name == "Estimates") return ListKind::kEstimates;
  if (name == "Files") return ListKind::kFiles;
  return ListKind::kNone;
}

const std::vector<FileEntry>* ItemLists::FileList(ListKind list) const {
  switch (list) {
    case ListKind::kPhotos:
      return &photos_;
    case ListKind::kPrintDocs:
      return &print_docs_;
    case ListKind::kFiles:
      return &files_;
    default:
      return nullptr;
  }
}

std::vector<FileEntry>* ItemLists::FileList(ListKind list) {
  return const_cast<std::vector<FileEntry>*>(std::as_const(*this).FileList(list));
}

bool ItemLists::AddListEntry(ListKind list, const std::string& path, const std::string& caption) {
  std::vector<FileEntry>* entries = FileList(list);
  // kEstimates fails here as well; estimates enter through the other overload.
  if (entries == nullptr || entries->size() >= kMaxEntries) return false;
  entries->push_back({path, caption});
  return true;
}

bool ItemLists::AddListEntry(const ems::EstimateSummary& record) {
  if (estimates_.size() >= kMaxEntries) return false;
  estimates_.push_back(record);
  return true;
}

void ItemLists::RemoveListEntry(ListKind list, int n) {
  if (list == ListKind::kEstimates) {
    // An n outside 1 to the size leaves the list as it was; of three entries, n = 3 erases index
    // 2.
    if (n >= 1 && n <= static_cast<int>(estimates_.size()))
      estimates_.erase(estimates_.begin() + (n - 1));
    return;
  }
  std::vector<FileEntry>* entries = FileList(list);
  if (entries != nullptr && n >= 1 && n <= static_cast<int>(entries->size()))
    entries->erase(entries->begin() + (n - 1));
}

void ItemLists::ClearList(ListKind list) {
  if (list == ListKind::kEstimates) {
    estimates_.clear();
  } else if (std::vector<FileEntry>* entries = FileList(list)) {
    entries->clear();
  }
}

int ItemLists::Count(ListKind list) const {
  if (list == ListKind::kEstimates) return static_cast<int>(estimates_.size());
  const std::vector<FileEntry>* entries = FileList(list);
  return entries ? static_cast<int>(entries->size()) : 0;
}

// list must be one of the three file kinds. at() throws std::out_of_range for an n outside 1 to
// Count(list), as n = 0 turns into a huge index.
const FileEntry& ItemLists::Entry(ListKind list, int n) const { return FileList(list)->at(n - 1); }
FileEntry& ItemLists::Entry(ListKind list, int n) { return FileList(list)->at(n - 1); }
const ems::EstimateSummary& ItemLists::Estimate(int n) const { return estimates_.at(n - 1); }
ems::EstimateSummary& ItemLists::Estimate(int n) { return estimates_.at(n - 1); }

}  // namespace brisken::automation
