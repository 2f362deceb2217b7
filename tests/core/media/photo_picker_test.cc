/*
 * Drives the photo picker against files in a temporary folder and checks what a view would read
 * from it: entries, page slots, status text, scroll range and change notices. Settings, pick mode
 * and VIN go into state first, Picker() builds the picker from that state, and Load() lists the
 * folder. Sorting, scrolling and clicking work on that listing, and attaching writes to
 * state.lists, where the results are read back. Answers to message boxes have to be queued before
 * the call that asks.
 */
#include "core/media/photo_picker.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/automation/window_requests.h"
#include "core/media/photo_texts.h"
#include "tests/core/media/jpeg_maker.h"
#include "tests/core/media/media_fixture.h"
#include "tests/support/recording_observer.h"

namespace brisken::media {
namespace {

using platform::MsgAnswer;
using testing::JpegPlan;
using testing::LocalTime;
using testing::MakeJpeg;
using testing::SetMtime;

class PhotoPickerTest : public testing::MediaTest {
 protected:
  PhotoPickerTest() {
    state.settings.record().image_directory = dir.Sub("photos");
    std::filesystem::create_directories(dir.Sub("photos"));
    state.handoff.photo_pick_mode = PickMode::kAll;
  }
  // A photo (made large enough to be listed) with the given size and modification time.
  std::string AddPhotoFile(const std::string& name, int w = 160, int h = 120,
                           std::time_t mtime = 0) {
    JpegPlan plan;
    plan.width = w;
    plan.height = h;
    // Noise keeps the compressed file above the 500-byte limit for listing, which a plain image of
    // this size might not reach.
    plan.noise = true;
    const std::string path = dir.Sub(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    MakeJpeg(path, plan);
    // Has to come after MakeJpeg, because writing the file sets its time to now.
    if (mtime != 0) SetMtime(path, mtime);
    return path;
  }
  // Takes the settings and the request from state at the moment of the call, so a test has to set
  // folder, mode and VIN beforehand.
  PhotoPicker Picker() {
    return PhotoPicker(automation::PhotoPickerDepsOf(state), automation::PhotoPickRequestOf(state));
  }
  std::vector<std::string> Shown(const PhotoPicker& picker) {
    std::vector<std::string> names;
    for (const PhotoSlot& slot : picker.page_slots()) {
      // slot.entry counts from 1 while entries() is indexed from 0: entry 1 is entries()[0]. Slots
      // that are not visible are skipped before their entry is looked up.
      if (slot.visible) names.push_back(picker.entries()[slot.entry - 1].file_name);
    }
    return names;
  }
};

TEST_F(PhotoPickerTest, ListsJpegFilesLargerThan500Bytes) {
  AddPhotoFile("photos/a.jpg");
  AddPhotoFile("photos/B.JPG");
  // The limit is exclusive: 500 bytes is too small and 501 is listed, though neither file is a
  // picture. The ending .jpeg and the subfolder are left out too, so three of the six files
  // remain.
  dir.WriteFile("photos/500.jpg", std::string(500, 'x'));
  dir.WriteFile("photos/501.jpg", std::string(501, 'x'));
  AddPhotoFile("photos/c.jpeg");
  AddPhotoFile("photos/sub/d.jpg");
  PhotoPicker picker = Picker();
  picker.Load();
  ASSERT_TRUE(picker.ready());
  EXPECT_EQ(picker.listing_folder(), dir.Sub("photos") + "/");
  ASSERT_EQ(picker.entries().size(), 3u);
  EXPECT_EQ(picker.entries()[0].file_name, "501.jpg");
  EXPECT_EQ(picker.entries()[1].file_name, "a.jpg");
  EXPECT_EQ(picker.entries()[2].file_name, "B.JPG");
  EXPECT_EQ(picker.caption(), "Digital Photos");
  EXPECT_TRUE(picker.path_button_visible());
  // A file that is no picture still gets its slot, without a size, and says why.
  picker.ChooseSort(1);
  EXPECT_EQ(picker.page_slots()[0].path, dir.Sub("photos/501.jpg"));
  EXPECT_EQ(picker.page_slots()[0].width, 0);
  EXPECT_FALSE(picker.page_slots()[0].error.empty());
  EXPECT_EQ(picker.page_slots()[1].tooltip, picker.entries()[1].date_text);
}

// Rows are photos divided by four, rounded up, and two rows are visible at a time, so scroll_max
// is rows - 1 but at least 1. Nine photos make 3 rows and scroll_max 2; there the page starts
// after (2 - 1) * 4 = 4 photos and shows 5-9.
TEST_F(PhotoPickerTest, PagesFourPhotosPerRow) {
  struct Case {
    int photos;
    int rows, scroll_max;
    const char* first_page;
    const char* last_page;  // at scroll_max
  } cases[] = {
      {0, 0, 1, "", ""},
      {1, 1, 1, "Displaying: 1-1 of 1 images", "Displaying: 1-1 of 1 images"},
      {4, 1, 1, "Displaying: 1-4 of 4 images", "Displaying: 1-4 of 4 images"},
      {5, 2, 1, "Displaying: 1-5 of 5 images", "Displaying: 1-5 of 5 images"},
      {8, 2, 1, "Displaying: 1-8 of 8 images", "Displaying: 1-8 of 8 images"},
      {9, 3, 2, "Displaying: 1-8 of 9 images", "Displaying: 5-9 of 9 images"},
      {11, 3, 2, "Displaying: 1-8 of 11 images", "Displaying: 5-11 of 11 images"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.photos);
    std::filesystem::remove_all(dir.Sub("photos"));
    std::filesystem::create_directories(dir.Sub("photos"));
    for (int i = 0; i < c.photos; ++i) AddPhotoFile("photos/p" + std::to_string(10 + i) + ".jpg");
    PhotoPicker picker = Picker();
    picker.Load();
    EXPECT_EQ(picker.row_count(), c.rows);
    EXPECT_EQ(picker.scroll_min(), 1);
    EXPECT_EQ(picker.scroll_max(), c.scroll_max);
    EXPECT_TRUE(picker.scroll_enabled());
    EXPECT_EQ(picker.status_text(), c.first_page);
    EXPECT_EQ(Shown(picker).size(), static_cast<size_t>(std::min(c.photos, 8)));
    picker.Scroll(c.scroll_max);
    EXPECT_EQ(picker.status_text(), c.last_page);
    EXPECT_EQ(picker.page_start(), c.rows == 0 ? 0 : (c.scroll_max - 1) * 4);
  }
}

// What a view following the picker hears: the notices of one page, shown slot by slot with events
// running between slots.
std::vector<std::string> PageNotices(int shown) {
  std::vector<std::string> v = {"rows 1-8", "value status", "pump"};
  for (int slot = 1; slot <= PhotoPicker::kSlotCount; ++slot) {
    // A filled slot gives a row notice and two pumps, an empty one a single pump, so with shown =
    // 6 the last two slots add one pump each.
    if (slot <= shown) {
      v.insert(v.end(), {"rows " + std::to_string(slot) + "-" + std::to_string(slot), "pump"});
    }
    v.push_back("pump");
  }
  v.insert(v.end(), {"value status", "pump"});
  return v;
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(PhotoPickerTest, NoticesOnLoadSortPageAndClick) {
  for (int i = 0; i < 10; ++i) AddPhotoFile("photos/p" + std::to_string(i) + ".jpg");
  PhotoPicker picker = Picker();
  // The observer is attached before Load so that it hears the first reset. Each Take() is compared
  // with the notices since the previous one.
  testing::RecordingObserver view(picker.notifier(), env);

  picker.Load();
  EXPECT_EQ(view.Take(),
            Joined({{"begin-reset", "end-reset", "value caption", "pump",  // caption, empty grid
                     "pump", "begin-reset", "end-reset", "value scroll",   // listing starts
                     "rows 1-8", "value status", "pump",                   // slots cleared
                     "begin-reset", "end-reset", "value scroll"},          // listed
                    PageNotices(8),
                    {"value ready", "pump", "pump"}}));

  picker.ChooseSort(1);
  EXPECT_EQ(view.Take(), Joined({{"begin-reset", "end-reset", "value ready", "value scroll"},
                                 PageNotices(8),
                                 {"value ready"}}));

  picker.Scroll(2);  // rows 2 and 3: photos 5 to 10
  EXPECT_EQ(view.Take(), Joined({{"value scroll"}, PageNotices(6), {"value scroll"}}));

  picker.ClickSlot(0);
  picker.ClickSlot(7);  // an empty slot
  // Only the first click is heard: slot index 0 is row 1 in the notice, and the click on the empty
  // slot changes nothing.
  EXPECT_EQ(view.Take(), (std::vector<std::string>{"rows 1-1"}));
  EXPECT_EQ(picker.notifier().refused_pumps(), 0);
}

// The times are spread by whole minutes, since sort keys do not see seconds. The six z files are
// older than the rest and bring the total to nine, enough for a second page to scroll to.
TEST_F(PhotoPickerTest, SortsNewestFirstOrByNameAndKeepsSelections) {
  const std::time_t t = LocalTime(2024, 5, 1, 10, 0, 0);
  AddPhotoFile("photos/b.jpg", 160, 120, t);
  AddPhotoFile("photos/a.jpg", 160, 120, t + 120);
  AddPhotoFile("photos/C.jpg", 160, 120, t + 60);
  for (int i = 0; i < 6; ++i)
    AddPhotoFile("photos/z" + std::to_string(i) + ".jpg", 160, 120, t - 600);
  PhotoPicker picker = Picker();
  picker.Load();
  EXPECT_EQ(picker.entries()[0].sort_key, PhotoSortKey(t + 120));
  EXPECT_EQ(picker.entries()[0].date_text, PhotoDateText(t + 120));
  std::vector<std::string> shown = Shown(picker);
  ASSERT_EQ(shown.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 3),
            (std::vector<std::string>{"a.jpg", "C.jpg", "b.jpg"}));

  picker.ClickSlot(1);  // C.jpg
  picker.Scroll(2);
  picker.ChooseSort(1);
  EXPECT_EQ(picker.sort_mode(), PhotoPicker::kByName);
  EXPECT_EQ(picker.scroll_value(), 1);
  EXPECT_EQ(picker.status_text(), "Displaying: 1-8 of 9 images");
  shown = Shown(picker);
  EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 3),
            (std::vector<std::string>{"a.jpg", "b.jpg", "C.jpg"}));
  // The selection belongs to the photo and not to the slot: C.jpg was clicked in slot 1 and is
  // found selected in slot 2 after the sort.
  EXPECT_TRUE(picker.page_slots()[2].selected);
  EXPECT_FALSE(picker.page_slots()[1].selected);
}

TEST_F(PhotoPickerTest, ClicksToggleSelectionAndEmptySlotsIgnoreThem) {
  AddPhotoFile("photos/a.jpg");
  AddPhotoFile("photos/b.jpg");
  PhotoPicker picker = Picker();
  picker.Load();
  picker.ClickSlot(5);
  picker.ClickSlot(-1);
  picker.ClickSlot(0);
  EXPECT_TRUE(picker.page_slots()[0].selected);
  picker.ClickSlot(0);
  EXPECT_FALSE(picker.page_slots()[0].selected);
  for (const PhotoEntry& e : picker.entries()) EXPECT_FALSE(e.selected);
}

TEST_F(PhotoPickerTest, FitsThumbnailsIntoTheCell) {
  AddPhotoFile("photos/a-4x3.jpg", 400, 300);
  AddPhotoFile("photos/b-portrait.jpg", 300, 400);
  AddPhotoFile("photos/c-wide.jpg", 400, 200);
  JpegPlan turned;  // stored 400 x 300, shown 300 x 400
  turned.width = 400;
  turned.height = 300;
  turned.noise = true;
  // The picker has to fit the turned size: fitting the stored 400 x 300 would give 132 x 99
  // instead of 74 x 99.
  turned.orientation = 6;
  MakeJpeg(dir.Sub("photos/d-turned.jpg"), turned);
  PhotoPicker picker = Picker();
  picker.Load();
  picker.ChooseSort(1);
  EXPECT_EQ(picker.page_slots()[0].width, 132);
  EXPECT_EQ(picker.page_slots()[0].height, 99);
  EXPECT_EQ(picker.page_slots()[1].width, 74);
  EXPECT_EQ(picker.page_slots()[1].height, 99);
  EXPECT_EQ(picker.page_slots()[2].width, 132);
  EXPECT_EQ(picker.page_slots()[2].height, 66);
  EXPECT_EQ(picker.page_slots()[3].width, 74);
  EXPECT_EQ(picker.page_slots()[3].height, 99);
}

TEST_F(PhotoPickerTest, AttachesSelectedPhotosInListingOrderAndSkipsDamagedOnes) {
  AddPhotoFile("photos/a.jpg", 1280, 853);
  const std::string bytes = testing::ReadFileBytes(AddPhotoFile("photos/b.jpg", 800, 600));
  dir.WriteFile("photos/b.jpg", bytes.substr(0, bytes.size() / 2));
  AddPhotoFile("photos/c.jpg", 300, 200);
  AddPhotoFile("photos/d.jpg", 300, 200);
  PhotoPicker picker = Picker();
  picker.Load();
  picker.ChooseSort(1);
  picker.ClickSlot(2);
  picker.ClickSlot(1);
  picker.ClickSlot(0);
  testing::RecordingObserver seen(picker.notifier(), env);
  picker.Attach();
  // The button goes grey before any event can click it again.
  EXPECT_EQ(seen.Take().front(), "value attach");

  ASSERT_EQ(state.lists.Count(ListKind::kPhotos), 2);
  EXPECT_EQ(state.lists.Entry(ListKind::kPhotos, 1).path, Session("Img0.jpg"));
  // The damaged b.jpg takes no number, so c.jpg becomes Img1. The unselected d.jpg is left out of
  // the count.
  EXPECT_EQ(state.lists.Entry(ListKind::kPhotos, 2).path, Session("Img1.jpg"));
  // 853 rows at half size are 426.5, cut to 426. The 300 x 200 photo is copied byte for byte.
  EXPECT_EQ(testing::DecodeJpeg(Session("Img0.jpg")).height, 426);
  EXPECT_EQ(testing::ReadFileBytes(Session("Img1.jpg")),
            testing::ReadFileBytes(dir.Sub("photos/c.jpg")));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].title, "Attach Photos");
  EXPECT_NE(ui.boxes[0].text.find(dir.Sub("photos/b.jpg")), std::string::npos);
  EXPECT_TRUE(picker.closed());
  EXPECT_FALSE(picker.attach_enabled());
}

TEST_F(PhotoPickerTest, ByVinListsTheFolderEndingInTheVinAndOffersToAttachAll) {
  state.handoff.photo_pick_mode = PickMode::kByVin;
  state.handoff.vin_match = "ABC123";
  AddPhotoFile("photos/elsewhere.jpg");
  AddPhotoFile("photos/Claim ABC123/ABC123-Front.jpg");
  AddPhotoFile("photos/Claim ABC123/abc123-Left Side.JPG");
  ui.OpenWindow("frmImagePicker");
  PhotoPicker picker = Picker();
  picker.Load();
  EXPECT_EQ(picker.caption(), "Digital Photos by VIN (ABC123)");
  EXPECT_FALSE(picker.path_button_visible());
  EXPECT_EQ(picker.listing_folder(), dir.Sub("photos/Claim ABC123/"));
  // Load only marks the question as pending; the box comes from OnOneShotTimer, which therefore
  // needs its answer queued first.
  ASSERT_TRUE(picker.one_shot_pending());

  ui.QueueAnswer(MsgAnswer::kYes);
  picker.OnOneShotTimer();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text,
            "2 photos have been detected for this VIN.  Do you want to attach ALL of them now?");
  EXPECT_EQ(ui.boxes[0].buttons, platform::MsgButtons::kYesNo);
  ASSERT_EQ(state.lists.Count(ListKind::kPhotos), 2);
  // Captions come from the file names less the VIN prefix, whose case does not matter, and the
  // ending.
  EXPECT_EQ(state.lists.Entry(ListKind::kPhotos, 1).caption, "Front");
  EXPECT_EQ(state.lists.Entry(ListKind::kPhotos, 2).caption, "Left Side");
  EXPECT_EQ(ui.closed, std::vector<std::string>{"frmImagePicker"});
  picker.OnOneShotTimer();  // once only
  EXPECT_EQ(ui.boxes.size(), 1u);
}

// With no folder to list, a.jpg directly under photos is not used in its place, and the timer has
// nothing to offer, so no box opens.
TEST_F(PhotoPickerTest, ByVinWithoutMatchingFolderShowsAnEmptyGrid) {
  state.handoff.photo_pick_mode = PickMode::kByVin;
  state.handoff.vin_match = "XYZ9";
  AddPhotoFile("photos/a.jpg");
  PhotoPicker picker = Picker();
  picker.Load();
  EXPECT_FALSE(picker.ready());
  EXPECT_TRUE(picker.entries().empty());
  EXPECT_EQ(picker.status_text(), "");
  // Scrolling is off here, unlike for an existing folder without photos, where
  // PagesFourPhotosPerRow expects it on.
  EXPECT_FALSE(picker.scroll_enabled());
  picker.OnOneShotTimer();
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(PhotoPickerTest, ChangingTheFolderSavesItAndListsAgain) {
  state.settings.record().image_directory = dir.Sub("missing");
  PhotoPicker picker = Picker();
  picker.Load();
  EXPECT_FALSE(picker.ready());
  AddPhotoFile("other/x.jpg");
  EXPECT_EQ(picker.photo_folder(), dir.Sub("missing"));
  picker.ChangePhotoFolder(dir.Sub("other"));
  EXPECT_EQ(picker.photo_folder(), dir.Sub("other"));
  EXPECT_TRUE(picker.ready());
  EXPECT_EQ(picker.entries().size(), 1u);
  EXPECT_EQ(picker.status_text(), "Displaying: 1-1 of 1 images");
  // Loads the settings again so that the check sees what was saved, not just the record in memory.
  state.settings.LoadSettings();
  EXPECT_EQ(state.settings.record().image_directory, dir.Sub("other"));
}

}  // namespace
}  // namespace brisken::media
