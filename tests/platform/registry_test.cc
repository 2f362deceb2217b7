/*
 * Exercises the file-backed registry: keys must be created explicitly before values can be set,
 * and names are compared without regard to case. State is checked through a second object on the
 * same file, so changes must have reached the disk.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace brisken::platform {
namespace {

constexpr char kKey[] = "HKEY_CURRENT_USER\\Software\\Vendor\\Product";

TEST(RegistryTest, OpeningNeverCreates) {
  testing::TempDir dir;
  Registry reg(dir.Sub("registry.dat"));
  EXPECT_FALSE(reg.KeyExists(kKey));
  // Setting a value under a missing key fails and leaves the key missing.
  EXPECT_FALSE(reg.SetValue(kKey, "Name", "v"));
  EXPECT_FALSE(reg.KeyExists(kKey));
  EXPECT_FALSE(reg.GetValue(kKey, "Name").has_value());
}

TEST(RegistryTest, ValuesRoundTripIgnoringCase) {
  testing::TempDir dir;
  Registry reg(dir.Sub("registry.dat"));
  ASSERT_TRUE(reg.CreateKey(kKey));
  EXPECT_TRUE(reg.KeyExists("hkey_current_user\\software"));  // parents exist too
  const std::string awkward = "C:\\out \"quoted\"\nsecond line";
  ASSERT_TRUE(reg.SetValue(kKey, "PDFFileName", awkward));
  ASSERT_TRUE(reg.SetValue(kKey, "Other", "1"));
  ASSERT_TRUE(reg.SetValue(kKey, "pdffilename", awkward + "!"));  // replaces, not adds

  Registry again(reg.file());  // another process reads the same file
  EXPECT_EQ(again.GetValue("HKEY_CURRENT_USER\\SOFTWARE\\vendor\\product", "PDFFILENAME"),
            awkward + "!");
  // Replacing a value keeps the spelling and position it was first given.
  EXPECT_EQ(again.ValueNames(kKey), (std::vector<std::string>{"PDFFileName", "Other"}));

  EXPECT_TRUE(again.DeleteValue(kKey, "Other"));
  EXPECT_FALSE(again.DeleteValue(kKey, "Other"));
  // Deleting Vendor takes Product below it along, but leaves the parent Software.
  EXPECT_TRUE(again.DeleteKey("HKEY_CURRENT_USER\\Software\\Vendor"));
  EXPECT_FALSE(again.KeyExists(kKey));
  EXPECT_TRUE(again.KeyExists("HKEY_CURRENT_USER\\Software"));
}

}  // namespace
}  // namespace brisken::platform
