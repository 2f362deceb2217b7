// The four process-wide item lists "Photos", "PrintDocs", "Estimates" and "Files". Entries are
// numbered from 1; a list holds at most 32767 entries (a 16-bit count). Each list tells its own
// observers of every change: a reset when entries come or go, the row when a caption changes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/estimate_summary.h"
#include "core/model_observer.h"

namespace brisken {

enum class ListKind { kPhotos, kPrintDocs, kEstimates, kFiles, kNone };

// Maps a list name, compared exactly, to its kind; kNone for any other name.
ListKind ListKindOf(const std::string& name);

struct FileEntry {
  std::string path;
  std::string caption;
};

class ItemLists {
 public:
  static constexpr int kMaxEntries = 32767;

  ItemLists() = default;
  // A copy holds the same entries and no observers: what a running transfer keeps of the lists
  // while the process's own lists change.
  ItemLists(const ItemLists& other);
  ItemLists& operator=(const ItemLists&) = delete;

  // For "Photos", "PrintDocs" and "Files". False (nothing added) for another kind or a full list.
  bool AddListEntry(ListKind list, const std::string& path, const std::string& caption);
  bool AddListEntry(const EstimateSummary& record);
  // Removes entry n (1-based); an n out of range leaves the list unchanged.
  void RemoveListEntry(ListKind list, int n);
  void ClearList(ListKind list);
  // Caption of entry n of "Photos", "PrintDocs" or "Files"; false when there is no such entry.
  bool SetCaption(ListKind list, int n, const std::string& caption);

  int Count(ListKind list) const;
  // 1 <= n <= Count(list); kEstimates has no FileEntry.
  const FileEntry& Entry(ListKind list, int n) const;
  const EstimateSummary& Estimate(int n) const;

  // The notices of one list; list must not be kNone.
  ModelNotifier& notifier(ListKind list) { return notifiers_[static_cast<int>(list)]; }

 private:
  const std::vector<FileEntry>* FileList(ListKind list) const;
  std::vector<FileEntry>* FileList(ListKind list);

  std::vector<FileEntry> photos_;
  std::vector<FileEntry> print_docs_;
  std::vector<FileEntry> files_;
  std::vector<EstimateSummary> estimates_;
  std::array<ModelNotifier, 4> notifiers_;
};

// The names these had when the lists lived with automation; new code uses the names above.
namespace automation {
using brisken::FileEntry;
using brisken::ItemLists;
using brisken::ListKind;
using brisken::ListKindOf;
}  // namespace automation

}  // namespace brisken
