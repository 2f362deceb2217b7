/*
 * Exercises the file helpers against real temporary folders, and the GUID and pause helpers
 * against a fake environment. Lookups take paths or wildcard patterns and ignore letter case in
 * patterns, name helpers work on the text alone, and the fake environment supplies the clock and
 * can make GUID creation fail.
 */
#include "core/config/file_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

namespace brisken::config {
namespace {

TEST(FileHelpersTest, ExistenceTests) {
  testing::TempDir dir;
  std::string full = dir.WriteFile("photo.jpg", "x");
  std::string empty = dir.WriteFile("empty.txt", "");
  EXPECT_TRUE(FileExists(full));
  // A file of zero length counts as not existing, and so does a folder.
  EXPECT_FALSE(FileExists(empty));
  EXPECT_FALSE(FileExists(dir.path()));
  EXPECT_FALSE(FileExists(dir.Sub("missing")));

  EXPECT_TRUE(FolderExists(dir.path()));
  EXPECT_TRUE(FolderExists(dir.path() + "/"));
  EXPECT_TRUE(FolderExists(full));  // an existing file counts
  // A bare "*" or "?" is refused even though the folder holds files, while "*.JPG" below is
  // accepted because it matches photo.jpg.
  EXPECT_FALSE(FolderExists(dir.path() + "/*"));
  EXPECT_FALSE(FolderExists(dir.path() + "/?"));
  EXPECT_FALSE(FolderExists(""));
  EXPECT_FALSE(FolderExists(dir.Sub("missing")));
  EXPECT_TRUE(FolderExists(dir.path() + "/*.JPG"));  // a pattern with a match

  EXPECT_EQ(FirstMatch(dir.path() + "/*.JPG"), "photo.jpg");
  EXPECT_EQ(FirstMatch(dir.path() + "/*.gif"), "");
  EXPECT_EQ(FirstMatch(full), "photo.jpg");
  EXPECT_EQ(FirstMatch(""), "");
}

// The first match is the first by name without regard to case, whatever order the file system
// lists in.
TEST(FileHelpersTest, FirstMatchTakesTheFirstNameInWindowsOrder) {
  testing::TempDir dir;
  for (const char* name :
       {"lot7-VIN9", "Car-VIN9", "b-VIN9", "zz-VIN9", "A-VIN9x", "d-VIN9", "Y-VIN9", "e-VIN9"}) {
    std::filesystem::create_directories(dir.Sub(name));
  }
  // A-VIN9x sorts earlier but does not end in vin9. Of the rest, b-VIN9 comes first without regard
  // to case; a plain byte comparison would pick Car-VIN9, as capitals sort before small letters.
  EXPECT_EQ(FirstMatch(dir.path() + "/*vin9"), "b-VIN9");
}

// A name starts after the last slash, backslash or drive colon. The extension starts at the last
// dot of the whole path, so a dot in a folder name yields ".b\file".
TEST(FileHelpersTest, NameParts) {
  struct Case {
    const char* path;
    const char* name;
    const char* ext;
  } cases[] = {
      {"C:\\dir\\photo.jpg", "photo.jpg", ".jpg"},
      {"/dir/photo.jpg", "photo.jpg", ".jpg"},
      {"photo.jpg", "photo.jpg", ".jpg"},
      {"C:\\dir\\", "", ""},
      {"report.final.pdf", "report.final.pdf", ".pdf"},
      {"README", "README", ""},
      {"C:\\a.b\\file", "file", ".b\\file"},
      {"C:photo", "photo", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    EXPECT_EQ(ExtensionOf(c.path), c.ext) << c.path;
  }
  // The length 7 keeps the NUL inside the string; without it the text would end at "abc". Text
  // with no NUL gives an empty result.
  EXPECT_EQ(TrimAtNull(std::string("abc\0def", 7)), "abc");
  EXPECT_EQ(TrimAtNull("no nul"), "");
  EXPECT_EQ(Trim(" \t x y \t"), "x y");
}

TEST(FileHelpersTest, GuidText) {
  testing::TempDir dir;
  testing::FakeEnv env(dir.path());
  // {XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX}: upper-case hex, version 4, variant 8..B.
  auto well_formed = [](const std::string& g) {
    // Counting the brace as index 0, the version digit is at 15 and the variant digit at 20.
    if (g.size() != 38 || g.front() != '{' || g.back() != '}' || g[15] != '4') return false;
    if (std::string("89AB").find(g[20]) == std::string::npos) return false;
    for (size_t i = 1; i < 37; ++i) {
      const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
      if (dash ? g[i] != '-' : std::string("0123456789ABCDEF").find(g[i]) == std::string::npos)
        return false;
    }
    return true;
  };
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string g = NewGuidText(&env);
    ASSERT_TRUE(well_formed(g)) << g;
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 100u);
  // A failed creation gives empty text, so callers can test for it.
  env.fail_guid = true;
  EXPECT_EQ(NewGuidText(&env), "");
}

TEST(FileHelpersTest, PauseWaitsOnTheClockAndPumpsEvents) {
  testing::TempDir dir;
  testing::FakeEnv env(dir.path());
  env.pump_step = 0.1f;
  Pause(&env, 0.5f, [&env] { env.ProcessPendingEvents(); });
  EXPECT_GE(env.seconds_, 36000.5f);
  EXPECT_GE(env.pumps, 3);

  // Just before midnight the clock wraps to 0 and the pause ends there.
  struct Wrap : testing::FakeEnv {
    using FakeEnv::FakeEnv;
    void ProcessPendingEvents() override {
      FakeEnv::ProcessPendingEvents();
      seconds_ = seconds_ > 86399.9f ? 0.0f : seconds_ + 0.05f;
    }
  } wrap(dir.path());
  // The pause would end at 86400.3, but a day has 86400 seconds and the clock restarts at 0.
  // Waiting for that reading alone would never finish.
  wrap.seconds_ = 86399.8f;
  Pause(&wrap, 0.5f, [&wrap] { wrap.ProcessPendingEvents(); });
  EXPECT_LT(wrap.seconds_, 1.0f);
}

}  // namespace
}  // namespace brisken::config
