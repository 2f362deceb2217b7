// The format chooser's model: one checked box per usable location, and what checking, OK and
// Cancel leave in the delivery map.
#include "core/ems/format_chooser.h"

#include <gtest/gtest.h>

namespace brisken::ems {
namespace {

// Box numbers are kept in order of arrival, and closes are counted so that a second notice would
// show.
class Recorder : public FormatChooserObserver {
 public:
  void OnBoxChanged(size_t box) override { changed.push_back(box); }
  void OnClosed() override { ++closed; }
  std::vector<size_t> changed;
  int closed = 0;
};

config::SettingsRecord Formats() {
  config::SettingsRecord r;
  // Entry 0 is blank because locations count from 1. Entry 5 must not show up: location 5 takes
  // its caption from entry 6.
  r.delivery_format = {"",          "EMS: CCC", "EMS: Audatex", "EMS: Mitchell",
                       "Xactimate", "unused",   "Custom #1"};
  return r;
}

TEST(FormatChooserTest, BoxesFollowTheMapAndLocationFiveTakesSlotSix) {
  const config::SettingsRecord settings = Formats();
  // Letter k of the map stands for location k, so Y at 1, 3 and 5 makes three boxes.
  FormatChooser chooser(settings, "YNYNY");
  EXPECT_STREQ(chooser.caption(), "Select Assignment Format(s)");
  std::vector<std::string> boxes;
  for (const FormatBox& b : chooser.boxes())
    boxes.push_back(std::to_string(b.location) + ":" + b.caption + (b.checked ? ":on" : ":off"));
  EXPECT_EQ(boxes,
            (std::vector<std::string>{"1:EMS: CCC:on", "3:EMS: Mitchell:on", "5:Custom #1:on"}));
}

TEST(FormatChooserTest, ChecksNarrowTheMapAndCancelOrNothingCheckedEmptiesIt) {
  const config::SettingsRecord settings = Formats();
  // Clicks name a box by its position, not its location: box 1 is location 3, so clearing it turns
  // YNYNY into YNNNY. Clearing all three gives an empty map, not NNNNN, the same result as Cancel.
  struct Case {
    std::vector<std::pair<size_t, bool>> clicks;
    bool ok;
    std::string selection;
  } cases[] = {
      {{}, true, "YNYNY"},
      {{{1, false}}, true, "YNNNY"},
      {{{1, false}, {1, true}}, true, "YNYNY"},
      {{{0, false}, {1, false}, {2, false}}, true, ""},
      {{}, false, ""},
  };
  for (const Case& c : cases) {
    FormatChooser chooser(settings, "YNYNY");
    Recorder recorder;
    chooser.AddObserver(&recorder);
    for (const auto& [box, on] : c.clicks) chooser.SetChecked(box, on);
    if (c.ok) {
      chooser.Ok();
    } else {
      chooser.Cancel();
    }
    EXPECT_EQ(chooser.selection(), c.selection);
    EXPECT_EQ(recorder.changed.size(), c.clicks.size());
    EXPECT_EQ(recorder.closed, 1);
    EXPECT_TRUE(chooser.closed());
  }
}

}  // namespace
}  // namespace brisken::ems
