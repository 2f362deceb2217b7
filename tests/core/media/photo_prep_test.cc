/*
 * Checks how one photo becomes an entry in the list of photos to attach: AttachPhoto writes a
 * reduced or copied ImgN.jpg into the session folder and lists it, while AddPhoto lists a file
 * where it is. Both go through Deps() and share the numbering, which the tests follow by way of
 * NextPhotoFileName and the listed paths. A refused photo leaves the list as it was and puts the
 * reason into the error string.
 */
#include "core/media/photo_prep.h"

#include <gtest/gtest.h>

#include "core/media/photo_texts.h"
#include "tests/core/media/jpeg_maker.h"
#include "tests/core/media/media_fixture.h"

namespace brisken::media {
namespace {

using testing::DecodeJpeg;
using testing::JpegPlan;
using testing::MakeJpeg;
using testing::ReadFileBytes;

class PhotoPrepTest : public testing::MediaTest {
 protected:
  // Leaves noise unset, unlike the picker's helper, as nothing here depends on the file being
  // large enough to be listed.
  std::string Photo(const std::string& name, int width, int height) {
    JpegPlan plan;
    plan.width = width;
    plan.height = height;
    const std::string path = dir.Sub(name);
    MakeJpeg(path, plan);
    return path;
  }
  const FileEntry& PhotoEntry(int n) { return state.lists.Entry(ListKind::kPhotos, n); }
  bool Attach(const std::string& source, std::string* error) {
    return AttachPhoto(Deps(), state.handoff.photo_pick_mode, state.handoff.vin_match, source,
                       error);
  }
};

TEST_F(PhotoPrepTest, NumbersPreparedPhotosAndNeverReusesANumber) {
  std::string error;
  // Asking for the name takes no number: the first attach still gets Img0.
  EXPECT_EQ(NextPhotoFileName(Deps()), Session("Img0.jpg"));
  ASSERT_TRUE(Attach(Photo("wide.jpg", 1280, 853), &error)) << error;
  // A JPEG listed unreduced (as a chosen file is) still uses up a number.
  ASSERT_TRUE(AddPhoto(Deps(), Photo("chosen.jpg", 3000, 2000)));
  ASSERT_TRUE(Attach(Photo("narrow.jpg", 600, 4000), &error)) << error;

  ASSERT_EQ(state.lists.Count(ListKind::kPhotos), 3);
  EXPECT_EQ(PhotoEntry(1).path, Session("Img0.jpg"));
  EXPECT_EQ(PhotoEntry(2).path, dir.Sub("chosen.jpg"));
  EXPECT_EQ(PhotoEntry(3).path, Session("Img2.jpg"));
  EXPECT_EQ(PhotoEntry(1).caption, AttachTimeCaption(env.now_));
  // Half of 853 is 426.5, cut to 426. The 600 x 4000 photo is copied unchanged, so a great height
  // alone does not call for a reduction.
  EXPECT_EQ(DecodeJpeg(Session("Img0.jpg")).height, 426);
  EXPECT_EQ(ReadFileBytes(Session("Img2.jpg")), ReadFileBytes(dir.Sub("narrow.jpg")));
  EXPECT_EQ(NextPhotoFileName(Deps()), Session("Img3.jpg"));
}

TEST_F(PhotoPrepTest, SkipsADamagedPhotoWithoutUsingANumber) {
  const std::string good = Photo("good.jpg", 800, 600);
  const std::string bytes = ReadFileBytes(good);
  const std::string cut = dir.WriteFile("cut.jpg", bytes.substr(0, bytes.size() / 2));
  // Cut short but ending in an end-of-image marker: small enough to go unreduced, still refused.
  const std::string small = ReadFileBytes(Photo("small.jpg", 320, 240));
  const std::string ended =
      dir.WriteFile("ended.jpg", small.substr(0, small.size() / 2) + "\xFF\xD9");
  std::string error;
  EXPECT_FALSE(Attach(cut, &error));
  EXPECT_NE(error.find("cut.jpg"), std::string::npos) << error;
  EXPECT_FALSE(Attach(ended, &error));
  EXPECT_NE(error.find("Cannot read photo " + ended + ": Corrupt JPEG data"), std::string::npos)
      << error;
  EXPECT_FALSE(Attach(dir.Sub("vanished.jpg"), &error));
  EXPECT_EQ(state.lists.Count(ListKind::kPhotos), 0);

  // The three refusals used up no number, so the good photo still gets Img0.
  ASSERT_TRUE(Attach(good, &error)) << error;
  EXPECT_EQ(PhotoEntry(1).path, Session("Img0.jpg"));
}

TEST_F(PhotoPrepTest, CaptionsByFileNameInVinMode) {
  state.handoff.photo_pick_mode = PickMode::kByVin;
  state.handoff.vin_match = "ABC123";
  std::string error;
  ASSERT_TRUE(Attach(Photo("abc123-Left Side.JPG", 100, 80), &error)) << error;
  EXPECT_EQ(PhotoEntry(1).caption, "Left Side");
}

TEST_F(PhotoPrepTest, RefusesToPrepareWithoutASessionFolder) {
  // An empty session folder leaves nowhere to write ImgN.jpg, so the photo is refused and nothing
  // is listed.
  state.session_folder.clear();
  std::string error;
  EXPECT_FALSE(Attach(Photo("a.jpg", 100, 80), &error));
  EXPECT_NE(error.find("no session folder"), std::string::npos) << error;
  EXPECT_EQ(state.lists.Count(ListKind::kPhotos), 0);
}

}  // namespace
}  // namespace brisken::media
