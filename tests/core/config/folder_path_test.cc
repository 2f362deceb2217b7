// Splitting and joining the folder picker's paths, Windows ones included: the picker of the
// Windows build walks "C:\Shop\Claims" from its drive down, and compares drives without case.
#include "core/config/folder_path.h"

#include <gtest/gtest.h>

namespace brisken::config {
namespace {

// The root is a drive, a network share or "/", and it ends in its separator even when the input is
// just "C:". Joining uses the separator that fits the root.
TEST(FolderPathTest, SplitsIntoRootAndNamesAndJoinsBackInTheSameForm) {
  const struct {
    std::string path, root;
    std::vector<std::string> names;
    // Can differ from the input: repeated separators and "." vanish, and ".." removes the name
    // before it. At the root ".." has nothing to remove, so "C:\..\Shop" becomes "C:\Shop".
    std::string joined;
  } cases[] = {
      {"C:\\Shop\\Claims", "C:\\", {"Shop", "Claims"}, "C:\\Shop\\Claims"},
      {"C:/Shop/Claims/", "C:\\", {"Shop", "Claims"}, "C:\\Shop\\Claims"},
      {"d:\\Shop/Photos\\\\2024", "d:\\", {"Shop", "Photos", "2024"}, "d:\\Shop\\Photos\\2024"},
      {"C:\\", "C:\\", {}, "C:\\"},
      {"C:", "C:\\", {}, "C:\\"},
      {"C:\\Shop\\.\\Old\\..\\New", "C:\\", {"Shop", "New"}, "C:\\Shop\\New"},
      {"C:\\..\\Shop", "C:\\", {"Shop"}, "C:\\Shop"},
      {"\\\\server\\share\\Claims", "\\\\server\\share\\", {"Claims"}, "\\\\server\\share\\Claims"},
      {"/", "/", {}, "/"},
      {"/srv//shop/", "/", {"srv", "shop"}, "/srv/shop"},
      {"/srv/shop/../claims", "/", {"srv", "claims"}, "/srv/claims"},
      // On Linux "\" and ":" are parts of a name.
      {"/srv/a\\b/C:", "/", {"srv", "a\\b", "C:"}, "/srv/a\\b/C:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const FolderPath split = SplitFolder(c.path);
    EXPECT_EQ(split.root, c.root);
    EXPECT_EQ(split.names, c.names);
    EXPECT_EQ(JoinFolder(split), c.joined);
  }
  const FolderPath claims = SplitFolder("C:\\Shop\\Claims");
  // The second argument is how many names to keep after the root; 0 leaves the root alone.
  EXPECT_EQ(JoinFolder(claims, 1), "C:\\Shop");
  EXPECT_EQ(JoinFolder(claims, 0), "C:\\");
  EXPECT_EQ(JoinFolder(SplitFolder("/srv/shop"), 1), "/srv");
}

// On Windows paths folder names ignore case as well as drives, while "/Home" and "/home" differ.
// Names are compared whole, so "C:\Shopping" is not inside "C:\Shop" although the text begins the
// same.
TEST(FolderPathTest, WindowsFoldersLieInsideTheirDriveWhateverTheLetterCase) {
  const struct {
    std::string folder, root;
    bool inside;
  } cases[] = {
      {"c:\\shop\\claims", "C:\\", true},
      {"C:\\Shop\\Claims", "c:\\SHOP", true},
      {"C:/Shop", "C:\\Shop\\", true},
      {"C:\\Shopping", "C:\\Shop", false},
      {"D:\\Shop", "C:\\", false},
      {"C:\\Shop", "/", false},
      {"/home/a", "/", true},
      {"/home/ab", "/home/a", false},
      {"/Home/a", "/home", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + " in " + c.root);
    EXPECT_EQ(FolderInside(SplitFolder(c.folder), SplitFolder(c.root)), c.inside);
  }
}

}  // namespace
}  // namespace brisken::config
