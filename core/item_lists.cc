/*
 * Keeps the four lists and tells each list's observers about changes to it. The three lists of
 * files share one code path through FileList, which returns null for kEstimates and kNone; the
 * estimates have their own vector and separate branches. Additions, removals and clearing run
 * between BeginReset and EndReset on that list's notifier, after the checks, so a refused call
 * sends no notice.
 */
#include "core/item_lists.h"

#include <utility>

namespace brisken {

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
  // Reuses the const lookup; the cast is valid because this overload runs only on a non-const
  // object.
  return const_cast<std::vector<FileEntry>*>(std::as_const(*this).FileList(list));
}

bool ItemLists::AddListEntry(ListKind list, const std::string& path, const std::string& caption) {
  std::vector<FileEntry>* entries = FileList(list);
  // This must come before notifier(list), as kNone has no slot in the four-element notifiers_.
  if (entries == nullptr || entries->size() >= kMaxEntries) return false;
  notifier(list).BeginReset();
  entries->push_back({path, caption});
  notifier(list).EndReset();
  return true;
}

bool ItemLists::AddListEntry(const EstimateSummary& record) {
  if (estimates_.size() >= kMaxEntries) return false;
  notifier(ListKind::kEstimates).BeginReset();
  estimates_.push_back(record);
  notifier(ListKind::kEstimates).EndReset();
  return true;
}

void ItemLists::RemoveListEntry(ListKind list, int n) {
  // Count is 0 for an empty list, so every n is refused there and erase never gets the end
  // iterator.
  if (list == ListKind::kNone || n < 1 || n > Count(list)) return;
  notifier(list).BeginReset();
  if (list == ListKind::kEstimates) {
    estimates_.erase(estimates_.begin() + (n - 1));
  } else {
    FileList(list)->erase(FileList(list)->begin() + (n - 1));
  }
  notifier(list).EndReset();
}

// notifiers_ is left out of the initializers and so starts out fresh in the copy.
ItemLists::ItemLists(const ItemLists& other)
    : photos_(other.photos_),
      print_docs_(other.print_docs_),
      files_(other.files_),
      estimates_(other.estimates_) {}

void ItemLists::ClearList(ListKind list) {
  // An empty list still sends its reset; only kNone returns without one.
  if (list == ListKind::kNone) return;
  notifier(list).BeginReset();
  if (list == ListKind::kEstimates) {
    estimates_.clear();
  } else {
    FileList(list)->clear();
  }
  notifier(list).EndReset();
}

bool ItemLists::SetCaption(ListKind list, int n, const std::string& caption) {
  std::vector<FileEntry>* entries = FileList(list);
  if (entries == nullptr || n < 1 || n > static_cast<int>(entries->size())) return false;
  (*entries)[n - 1].caption = caption;
  // The row is reported counted from 1, like n itself, and no reset is needed because the number
  // of entries stays the same.
  notifier(list).RowsChanged(n, n);
  return true;
}

int ItemLists::Count(ListKind list) const {
  if (list == ListKind::kEstimates) return static_cast<int>(estimates_.size());
  const std::vector<FileEntry>* entries = FileList(list);
  return entries ? static_cast<int>(entries->size()) : 0;
}

// at() throws std::out_of_range for a bad n, including 0. The reference holds only until the list
// next changes.
const FileEntry& ItemLists::Entry(ListKind list, int n) const { return FileList(list)->at(n - 1); }
const EstimateSummary& ItemLists::Estimate(int n) const { return estimates_.at(n - 1); }

}  // namespace brisken
