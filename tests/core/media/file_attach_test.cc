/*
 * Drives SelectFile through a scripted open-file dialog and checks where the chosen file ends up
 * and what the user is told. A test queues a path in ui, calls SelectFile with the fixture's
 * Deps(), then reads state.lists, the counters in state.media and the boxes recorded in ui.
 * SelectFile is expected to return true even when a file is refused or the dialog is cancelled, so
 * the outcome shows only in that state and those boxes.
 */
#include "core/media/file_attach.h"

#include <gtest/gtest.h>

#include "core/media/photo_texts.h"
#include "tests/core/media/media_fixture.h"

namespace brisken::media {
namespace {

using platform::MsgIcon;

class FileAttachTest : public testing::MediaTest {
 protected:
  const platform::MessageBox& LastBox() { return ui.boxes.back(); }
};

// Only the last three letters count: "scanjpg" is a photo without a dot, while "photo.jpeg" ends
// in "peg" and is a plain file. Sizes straddle each limit by one byte. With max_k 500 a PDF may
// have 512,000 bytes but not 512,001; other files may reach 3,000,000 bytes at max_k 500 and
// 5,120,000 at max_k 5000.
TEST_F(FileAttachTest, RoutesByTheLastThreeLettersAndHoldsToTheLimits) {
  struct Case {
    const char* name;
    size_t size;
    int32_t max_k;
    ListKind list;  // kNone: refused
    const char* caption;
    const char* refusal;  // title of the refusal box, if any
  } cases[] = {
      {"photo.JPG", 10, 500, ListKind::kPhotos, nullptr, nullptr},
      {"photo.jpg", 4000000, 500, ListKind::kPhotos, nullptr, nullptr},  // no limit for photos
      {"scanjpg", 10, 500, ListKind::kPhotos, nullptr, nullptr},
      {"photo.jpeg", 10, 500, ListKind::kFiles, "", nullptr},
      {"letter.pdf", 500 * 1024, 500, ListKind::kPrintDocs, "Manual Attachment", nullptr},
      {"letterpdf", 500 * 1024 + 1, 500, ListKind::kNone, nullptr, "Notice"},
      {"notes.txt", 3000000, 500, ListKind::kFiles, "", nullptr},
      {"notes.txt", 3000001, 500, ListKind::kNone, nullptr, "Cannot Attach File"},
      {"big.dat", 5000 * 1024, 5000, ListKind::kFiles, "", nullptr},
      {"big.dat", 5000 * 1024 + 1, 5000, ListKind::kNone, nullptr, "Cannot Attach File"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.size));
    // State and boxes outlive a case, and the checks below expect exact counts, so both are
    // emptied first.
    state.lists.ClearList(ListKind::kPhotos);
    state.lists.ClearList(ListKind::kPrintDocs);
    state.lists.ClearList(ListKind::kFiles);
    ui.boxes.clear();
    state.max_k_per_pdf = c.max_k;
    const std::string path = dir.WriteFile(c.name, std::string(c.size, 'x'));
    // The path is queued with blanks around it, yet the listed path must equal the bare one, so
    // they have to be trimmed on the way.
    ui.QueueOpenFile("  " + path + " ");

    EXPECT_TRUE(SelectFile(Deps()));
    EXPECT_EQ(ui.brought_front.back(), "frmHelper");
    EXPECT_EQ(ui.open_file_titles.back(), "Select File(s) to Attach");
    for (ListKind list : {ListKind::kPhotos, ListKind::kPrintDocs, ListKind::kFiles}) {
      EXPECT_EQ(state.lists.Count(list), list == c.list ? 1 : 0);
    }
    if (c.list != ListKind::kNone) {
      EXPECT_EQ(state.lists.Entry(c.list, 1).path, path);
      // A null caption leaves it unchecked here; the next test compares a photo's caption with the
      // clock.
      if (c.caption) {
        EXPECT_EQ(state.lists.Entry(c.list, 1).caption, c.caption);
      }
      ASSERT_EQ(ui.boxes.size(), 1u);
      EXPECT_EQ(LastBox().text, "1 files attached.");
      EXPECT_EQ(LastBox().title, "Files Attached");
    } else {
      // A refusal shows its reason first and the summary second, whereas a success shows the
      // summary alone.
      ASSERT_EQ(ui.boxes.size(), 2u);
      EXPECT_EQ(ui.boxes[0].title, c.refusal);
      if (std::string(c.refusal) == "Cannot Attach File") {
        EXPECT_EQ(ui.boxes[0].text, "File too large (" + path + ")");
      }
      EXPECT_EQ(LastBox().text, "No files were attached.");
      EXPECT_EQ(LastBox().title, "No Files Attached");
    }
    EXPECT_EQ(LastBox().icon, MsgIcon::kInformation);
  }
}

TEST_F(FileAttachTest, AttachedPhotosAndDocumentsUseUpTheirNumbers) {
  ui.QueueOpenFile(dir.WriteFile("a.jpg", "x"));
  ui.QueueOpenFile(dir.WriteFile("b.pdf", "x"));
  SelectFile(Deps());
  SelectFile(Deps());
  EXPECT_EQ(state.media.photo_counter, 1);
  EXPECT_EQ(state.media.print_doc_counter, 1);
  // The photo is listed where it is, neither reduced nor copied.
  EXPECT_EQ(state.lists.Entry(ListKind::kPhotos, 1).path, dir.Sub("a.jpg"));
  EXPECT_EQ(state.lists.Entry(ListKind::kPhotos, 1).caption, AttachTimeCaption(env.now_));
}

TEST_F(FileAttachTest, CancelAndAVanishedFileAreReportedAsErrors) {
  EXPECT_TRUE(SelectFile(Deps()));  // nothing queued: the dialog is cancelled
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Attachment Error: Cancel was selected.");
  EXPECT_EQ(ui.boxes[0].title, "Error");
  EXPECT_EQ(ui.boxes[0].icon, MsgIcon::kCritical);

  ui.QueueOpenFile(dir.Sub("gone.txt"));
  EXPECT_TRUE(SelectFile(Deps()));
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[1].text, "Attachment Error: File not found: " + dir.Sub("gone.txt"));
  EXPECT_EQ(state.lists.Count(ListKind::kFiles), 0);
}

}  // namespace
}  // namespace brisken::media
