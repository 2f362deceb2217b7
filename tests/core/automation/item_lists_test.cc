/*
 * Checks the attachment lists on their own: list names map to kinds, and entries are addressed by
 * positions that start at 1 and close up after a removal.
 */
#include "core/automation/item_lists.h"

#include <gtest/gtest.h>

namespace brisken::automation {
namespace {

// "photos" gives kNone, which lets callers treat a wrong letter case as an unknown list.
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
  // With two entries left, positions 0 and 3 are just out of range and must change nothing.
  lists.RemoveListEntry(ListKind::kPhotos, 0);
  lists.RemoveListEntry(ListKind::kPhotos, 3);
  EXPECT_EQ(lists.Count(ListKind::kPhotos), 2);
}

TEST(ItemListsTest, FullListRefusesAppend) {
  ItemLists lists;
  for (int i = 0; i < ItemLists::kMaxEntries; ++i)
    ASSERT_TRUE(lists.AddListEntry(ListKind::kFiles, "f", ""));
  EXPECT_FALSE(lists.AddListEntry(ListKind::kFiles, "one too many", ""));
  EXPECT_EQ(lists.Count(ListKind::kFiles), ItemLists::kMaxEntries);
  // The estimates list is empty here, so the refusal comes from its kind and not from its size.
  EXPECT_FALSE(lists.AddListEntry(ListKind::kEstimates, "wrong kind", ""));
}

}  // namespace
}  // namespace brisken::automation
