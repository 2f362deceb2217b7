/*
 * Checks the texts made from a photo's time and file name, one table of cases for each, with times
 * built in the local zone so that the expected texts hold in any zone.
 */
#include "core/media/photo_texts.h"

#include <gtest/gtest.h>

#include "tests/core/media/media_fixture.h"

namespace brisken::media {
namespace {

using testing::LocalTime;

// Each digit of the sort key is 9 less the digit of the date and time: 2005-03-15 14:07 is
// 20050315.1407 and gives 79949684.8592, so later times sort first. Midnight and noon both show as
// 12, told apart by a and p.
TEST(PhotoTextsTest, RendersAttachCaptionsDateTextsAndSortKeys) {
  struct Case {
    std::time_t t;
    const char* caption;
    const char* date_text;
    const char* sort_key;
  } cases[] = {
      {LocalTime(2005, 3, 15, 14, 7, 9), "03-15-2005 02:07:09 p", "File Date: 3/15/05 at 2:07pm",
       "79949684.8592"},
      {LocalTime(2010, 11, 2, 0, 5, 0), "11-02-2010 12:05:00 a", "File Date: 11/2/10 at 12:05am",
       "79898897.9994"},
      {LocalTime(2009, 12, 31, 12, 0, 59), "12-31-2009 12:00:59 p",
       "File Date: 12/31/09 at 12:00pm", "79908768.8799"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AttachTimeCaption(c.t), c.caption);
    EXPECT_EQ(PhotoDateText(c.t), c.date_text);
    EXPECT_EQ(PhotoSortKey(c.t), c.sort_key);
  }
  // Keys go to the minute: seconds do not part two photos, a later minute sorts first.
  const std::time_t t = LocalTime(2005, 3, 15, 14, 7, 1);
  EXPECT_EQ(PhotoSortKey(t), PhotoSortKey(t + 58));
  EXPECT_LT(PhotoSortKey(t + 60), PhotoSortKey(t));
}

// The VIN prefix goes only when some name is left after it, and case is ignored.
TEST(PhotoTextsTest, CaptionFromVinFileName) {
  struct Case {
    const char* path;
    const char* vin;
    const char* caption;
  } cases[] = {
      {"/photos/ABC123-Front.jpg", "ABC123", "Front"},
      {"/photos/abc123-Left Side.JPG", "ABC123", "Left Side"},
      {"/photos/Front.jpg", "ABC123", "Front"},
      {"/photos/ABC123-.jpg", "ABC123", "ABC123-"},  // nothing follows the prefix
      {"C:\\photos\\ABC123-Rear.Jpg", "ABC123", "Rear"},
      {"/photos/a.jpg.JPG", "", "a"},  // every ".jpg" goes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CaptionFromVINFileName(c.path, c.vin), c.caption) << c.path;
  }
}

}  // namespace
}  // namespace brisken::media
