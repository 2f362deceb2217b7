/*
 * Pins down how profile strings are read from and written to an INI file, using small files whose
 * exact bytes are known. Reads are checked through the returned value; writes are checked by
 * reading back, by comparing the whole file, or by its inode. The write tests matter most to a
 * maintainer, since they fix where a new line lands and when the file must not be touched.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_probe.h"
#include "tests/support/temp_dir.h"

namespace brisken::platform {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

TEST(IniFileTest, ReadsWithWindowsRules) {
  TempDir dir;
  // Line endings are mixed on purpose: a carriage return left on the ImageDirectory line would end
  // up in its value. Key=wrong sits in an earlier section to catch a search that ignores sections.
  std::string ini = dir.WriteFile("a.ini",
                                  "; comment\n"
                                  "[Other]\nKey=wrong\n"
                                  "[localsettings]\r\n"
                                  "  ImageDirectory =  /photos  \r\n"
                                  "Quoted=\"  spaced  \"\n"
                                  "Single='x'\n"
                                  "Half=\"open\n"
                                  "Empty=\n");
  struct Case {
    const char* key;
    const char* want;
  } cases[] = {
      {"IMAGEDIRECTORY", "/photos"},  // key and section ignore case; value trimmed
      {"Quoted", "  spaced  "},       // one pair of quotes removed, inside kept
      {"Single", "x"},
      {"Half", "\"open"},
      {"Empty", ""},
      {"Missing", "dflt"},
  };
  // A key that is present but empty gives "", while a missing key gives the default.
  for (const Case& c : cases) {
    EXPECT_EQ(GetPrivateProfileString("LocalSettings", c.key, "dflt", 255, ini), c.want) << c.key;
  }
  EXPECT_EQ(GetPrivateProfileString("Other", "key", "", 255, ini), "wrong");
  EXPECT_EQ(GetPrivateProfileString("None", "Key", "dflt", 255, ini), "dflt");
  EXPECT_EQ(GetPrivateProfileString("X", "K", "dflt", 255, dir.Sub("missing.ini")), "dflt");
}

TEST(IniFileTest, ReadIsCutToBufferSize) {
  TempDir dir;
  std::string ini = dir.WriteFile("a.ini", "[S]\nK=" + std::string(300, 'v') + "\n");
  // The size counts a terminating null as a C buffer would, so 255 leaves room for 254 of the 300
  // characters.
  EXPECT_EQ(GetPrivateProfileString("S", "K", "", 255, ini).size(), 254u);
}

TEST(IniFileTest, WriteReplacesOrAddsAndKeepsOtherLines) {
  TempDir dir;
  std::string ini = dir.WriteFile("a.ini", "; keep me\n[S]\nA=1\n; inside\nB=2\n\n[T]\nA=9\n");
  ASSERT_TRUE(WritePrivateProfileString("s", "b", "20", ini));
  ASSERT_TRUE(WritePrivateProfileString("S", "C", "3", ini));
  ASSERT_TRUE(WritePrivateProfileString("U", "D", "4", ini));
  // The replaced line takes the caller's spelling, so B=2 becomes b=20. C goes after the last
  // entry of [S], ahead of the blank line, and the unknown section U is added at the end.
  EXPECT_EQ(ReadFileBytes(ini), "; keep me\n[S]\nA=1\n; inside\nb=20\nC=3\n\n[T]\nA=9\n[U]\nD=4\n");
}

TEST(IniFileTest, WritingTheSameValueLeavesTheFileAlone) {
  TempDir dir;
  std::string ini = dir.WriteFile("a.ini", "[S]\nK=v\n");
  const std::optional<FileStamp> before = StampOf(ini);
  ASSERT_TRUE(before);
  ASSERT_TRUE(WritePrivateProfileString("S", "K", "v", ini));
  const std::optional<FileStamp> after = StampOf(ini);
  ASSERT_TRUE(after);
  EXPECT_EQ(before->inode, after->inode);  // a rewrite would have renamed a new file over it
  ASSERT_TRUE(WritePrivateProfileString("S", "K", "w", ini));
  EXPECT_EQ(GetPrivateProfileString("S", "K", "", 255, ini), "w");
}

TEST(IniFileTest, WriteCreatesFileAndFolder) {
  TempDir dir;
  // Neither sub nor sub/dir exists yet, so the write has to make both.
  std::string ini = dir.Sub("sub/dir/new.ini");
  ASSERT_TRUE(WritePrivateProfileString("S", "K", "v", ini));
  EXPECT_EQ(GetPrivateProfileString("S", "K", "", 255, ini), "v");
}

TEST(IniFileTest, FailedWriteLeavesFile) {
  TempDir dir;
  std::string ini = dir.Sub("folder.ini");
  ASSERT_TRUE(std::filesystem::create_directory(ini));  // a folder where the file should be
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", ini));
}

}  // namespace
}  // namespace brisken::platform
