/*
 * Checks the file helpers on real temporary folders: matching names to patterns, finding a file
 * whose stored name differs in case, and clearing a folder of its plain files. The tests that need
 * files build their own folders, so none depends on what another left behind.
 */
#include "platform/fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace brisken::platform {
namespace {

// A pattern has to cover the whole name, so "*a*b" fails on "xaxxbc". The dot is literal, so "*.*"
// rejects "README", and "?" takes exactly one character.
TEST(FsTest, WildcardMatchIgnoresCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.jpg", "Chunk.JPG", true},      {"*.*", "README", false},  {"*", "README", true},
      {"File*.pdf", "file12.PDF", true}, {"a?c", "abc", true},      {"a?c", "ac", false},
      {"*a*b", "xaxxb", true},           {"*a*b", "xaxxbc", false}, {"", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST(FsTest, ResolverFindsNamesWhateverTheirCase) {
  testing::TempDir dir;
  dir.WriteFile("12345A.AD1", "x");
  dir.WriteFile("MiXeD.Dbt", "x");
  dir.WriteFile("lower.env", "x");
  CaseInsensitiveResolver resolver;
  EXPECT_EQ(resolver.Resolve(dir.Sub("12345a.ad1")), dir.Sub("12345A.AD1"));  // upper-case try
  EXPECT_EQ(resolver.Resolve(dir.Sub("LOWER.ENV")), dir.Sub("lower.env"));    // lower-case try
  EXPECT_EQ(resolver.Resolve(dir.Sub("mixed.dbt")), dir.Sub("MiXeD.Dbt"));    // folder listing
  // A name that matches nothing gives an empty string, not the path that was asked for.
  EXPECT_EQ(resolver.Resolve(dir.Sub("absent.dbt")), "");
}

TEST(FsTest, DeletePlainFilesKeepsFoldersAndNeverFollowsLinks) {
#ifdef _WIN32
  GTEST_SKIP() << "making a symbolic link takes a privilege on Windows that a test run lacks";
#endif
  testing::TempDir outside;
  std::string precious = outside.WriteFile("precious.txt", "keep");
  outside.WriteFile("dir/inner.txt", "keep");
  testing::TempDir session;
  session.WriteFile("old.jpg", "x");
  session.WriteFile("Chunks/part", "x");
  std::filesystem::create_symlink(precious, session.Sub("link-to-file"));
  std::filesystem::create_directory_symlink(outside.Sub("dir"), session.Sub("link-to-dir"));

  DeletePlainFiles(session.path());

  auto left = ListDirectory(session.path(), "*", true);
  std::vector<std::string> names;
  for (auto& e : left) names.push_back(e.name);
  // Sorted because directory order is not fixed.
  std::sort(names.begin(), names.end());
  // The link to a file goes but its target stays; the linked folder and Chunks survive with their
  // contents.
  EXPECT_EQ(names, (std::vector<std::string>{"Chunks", "link-to-dir"}));
  EXPECT_EQ(testing::ReadFileBytes(precious), "keep");
  EXPECT_EQ(testing::ReadFileBytes(outside.Sub("dir/inner.txt")), "keep");
  EXPECT_EQ(testing::ReadFileBytes(session.Sub("Chunks/part")), "x");
}

}  // namespace
}  // namespace brisken::platform
