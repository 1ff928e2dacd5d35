/*
 * Tests the plain rules behind the file and folder dialogs: joining filters into one wildcard, the
 * path length limit, splitting a chosen path, walking a single selection, and where the folder
 * chooser opens. Only the last test touches the environment; it points HOME at a temporary folder
 * and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "dialogs/FileDialogRules.h"
#include "tests/core/storage/StorageTestUtil.h"

namespace {

using storage_test::TempDir;

TEST(FileDialogRules, FiltersBecomeTheToolkitWildcard) {
  // Label and pattern alternate, joined by bars: one pair gives two fields, two pairs give four,
  // and no filters give an empty string.
  EXPECT_EQ(WildcardFromFilters({{"*.kvsl", "*.kvsl"}}), "*.kvsl|*.kvsl");
  EXPECT_EQ(WildcardFromFilters({{"*.kvsl", "*"}, {"Images", "*.dmg;*.img"}}),
            "*.kvsl|*|Images|*.dmg;*.img");
  EXPECT_EQ(WildcardFromFilters({}), "");
  EXPECT_EQ(kOfnAlwaysAdded, 0x10080404);
}

TEST(FileDialogRules, PathMustFitTheBuffer) {
  // A slash and 258 letters make 259 units, the most that fits; one more letter is refused.
  EXPECT_TRUE(FitsFileBuffer("/" + std::string(258, 'a')));   // 259 characters
  EXPECT_FALSE(FitsFileBuffer("/" + std::string(259, 'a')));  // 260
  // Counted in UTF-16 units: 129 two-byte characters are 129 units, not 258 bytes.
  std::string accented = "/";
  // Each é is two UTF-8 bytes but one UTF-16 unit, so this path is 259 bytes and only 130 units.
  for (int i = 0; i < 129; ++i) accented += "\xC3\xA9";
  EXPECT_TRUE(FitsFileBuffer(accented));
}

TEST(FileDialogRules, SplitsAChosenPath) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
  } const cases[] = {
      {"/home/u/scan.kvsl", "/home/u/", "scan", ".kvsl"},
      {"/home/u/archive.tar.gz", "/home/u/", "archive.tar", ".gz"},
      {"/home/u/.hidden", "/home/u/", ".hidden", ""},
      {"/home/u/noext", "/home/u/", "noext", ""},
      {"/home/u.d/file", "/home/u.d/", "file", ""},
      {"relative.kvsl", "", "relative", ".kvsl"},
  };
  for (const Case& c : cases) {
    // The extension starts at the last dot of the last component, so a leading dot is part of the
    // name and a dot in a folder name is ignored.
    const FilePathParts parts = SplitFilePath(c.path);
    EXPECT_EQ(parts.drive, "") << c.path;
    EXPECT_EQ(parts.dir, c.dir) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.ext, c.ext) << c.path;
  }
}

TEST(FileDialogRules, OneChosenFileIsTheWholeSelection) {
  size_t pos = 0;
  EXPECT_EQ(NextPathName("/home/u/scan.kvsl", pos), "/home/u/scan.kvsl");
  EXPECT_EQ(pos, std::string::npos);
  EXPECT_EQ(NextPathName("/home/u/scan.kvsl", pos), "");
}

// The folder chooser opens where the caller says, else on the folder chosen last, else at home;
// a folder that has gone since is passed over. HOME is a folder of the test's own.
TEST(FileDialogRules, TheFolderChooserStartsOnTheLastFolderElseHome) {
  TempDir dir;
  const std::string home = dir.path() + "/home";
  const std::string last = dir.path() + "/last";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(last);
  const char* before = std::getenv("HOME");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("HOME", home.c_str(), 1);
  const struct {
    std::string given, lastChosen, start;
  } cases[] = {
      {"/given", last, "/given"},
      {"", last, last},
      {"", "", home},
      {"", dir.path() + "/gone", home},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FolderChooserStart(c.given, c.lastChosen), c.start) << c.given << "|" << c.lastChosen;
  ::setenv("HOME", (dir.path() + "/no-home").c_str(), 1);
  EXPECT_EQ(FolderChooserStart("", ""), "");
  if (saved)
    ::setenv("HOME", saved->c_str(), 1);
  else
    ::unsetenv("HOME");
}

}  // namespace
