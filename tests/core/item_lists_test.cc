/*
 * Exercises ItemLists through its public calls: names are mapped to kinds, and entries are added,
 * captioned, removed and cleared while observers listen. Entry positions count from 1, so the last
 * entry sits at Count. Each test that needs lists builds its own, so no entries carry over from
 * one test to another.
 */
#include "core/item_lists.h"

#include <gtest/gtest.h>

namespace brisken {
namespace {

TEST(ItemListsTest, NamesCompareExactly) {
  EXPECT_EQ(ListKindOf("Photos"), ListKind::kPhotos);
  EXPECT_EQ(ListKindOf("photos"), ListKind::kNone);
  EXPECT_EQ(ListKindOf("PrintDocs"), ListKind::kPrintDocs);
  EXPECT_EQ(ListKindOf("Estimates"), ListKind::kEstimates);
  EXPECT_EQ(ListKindOf("Files"), ListKind::kFiles);
}

TEST(ItemListsTest, RemoveKeepsOrderAndCaptions) {
  ItemLists lists;
  for (const char* p : {"a", "b", "c"})
    lists.AddListEntry(ListKind::kPhotos, p, std::string("cap-") + p);
  lists.RemoveListEntry(ListKind::kPhotos, 2);
  ASSERT_EQ(lists.Count(ListKind::kPhotos), 2);
  EXPECT_EQ(lists.Entry(ListKind::kPhotos, 1).path, "a");
  EXPECT_EQ(lists.Entry(ListKind::kPhotos, 2).path, "c");
  EXPECT_EQ(lists.Entry(ListKind::kPhotos, 2).caption, "cap-c");
  // Valid positions are now 1 and 2, so 0 and 3 lie just outside at either end and must be
  // ignored.
  lists.RemoveListEntry(ListKind::kPhotos, 0);
  lists.RemoveListEntry(ListKind::kPhotos, 3);
  EXPECT_EQ(lists.Count(ListKind::kPhotos), 2);
}

// Each list tells only its own observers, and only of real changes.
TEST(ItemListsTest, ListsTellTheirObserversOfEveryChange) {
  struct Log : ModelObserver {
    std::vector<std::string> notes;
    void BeginReset() override { notes.push_back("begin"); }
    void EndReset() override { notes.push_back("end"); }
    void RowsChanged(int first, int last) override {
      notes.push_back("rows " + std::to_string(first) + "-" + std::to_string(last));
    }
  } photos, files;
  ItemLists lists;
  lists.notifier(ListKind::kPhotos).AddObserver(&photos);
  lists.notifier(ListKind::kFiles).AddObserver(&files);
  lists.AddListEntry(ListKind::kPhotos, "a", "1");
  lists.AddListEntry(ListKind::kPhotos, "b", "2");
  lists.SetCaption(ListKind::kPhotos, 2, "two");
  lists.SetCaption(ListKind::kPhotos, 3, "none");
  lists.RemoveListEntry(ListKind::kPhotos, 5);
  lists.RemoveListEntry(ListKind::kPhotos, 1);
  lists.ClearList(ListKind::kPhotos);
  // The two adds, the removal and the clear each give a begin/end pair, while the caption change
  // gives only its row. The calls for positions 3 and 5 leave no note, because the list has two
  // entries then.
  EXPECT_EQ(photos.notes, (std::vector<std::string>{"begin", "end", "begin", "end", "rows 2-2",
                                                    "begin", "end", "begin", "end"}));
  EXPECT_TRUE(files.notes.empty());
}

TEST(ItemListsTest, FullListRefusesAppend) {
  ItemLists lists;
  for (int i = 0; i < ItemLists::kMaxEntries; ++i)
    ASSERT_TRUE(lists.AddListEntry(ListKind::kFiles, "f", ""));
  EXPECT_FALSE(lists.AddListEntry(ListKind::kFiles, "one too many", ""));
  EXPECT_EQ(lists.Count(ListKind::kFiles), ItemLists::kMaxEntries);
  // Nothing was added under kEstimates, so this refusal comes from the kind and not from a full
  // list.
  EXPECT_FALSE(lists.AddListEntry(ListKind::kEstimates, "wrong kind", ""));
}

}  // namespace
}  // namespace brisken
