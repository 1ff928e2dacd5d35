/*
 * Tests the copy page's texts and checks. It covers sizes in MB, GB or TB with three decimals,
 * times in minutes and seconds, and the free-space question. It also covers the elapsed and left
 * time fields worked out from the copy rate, the free bytes of a folder, and the same-drive
 * question.
 */
#include "pages/copy/CopyTexts.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/storage/StorageTestUtil.h"

TEST(CopyTexts, SizesTimesAndShares) {
  struct Size {
    uint64_t bytes;
    const char* text;
  };
  // Each unit holds up to 1024 of itself: exactly 1 GiB stays "1024.000 MB", one byte more turns
  // into "1.000 GB", and the same happens at 1 TiB.
  const Size sizes[] = {{0, "0.000 MB size in"},
                        {1073741824, "1024.000 MB size in"},
                        {1073741825, "1.000 GB size in"},
                        {uint64_t{1} << 40, "1024.000 GB size in"},
                        {(uint64_t{1} << 40) + 1, "1.000 TB size in"}};
  for (const Size& s : sizes) EXPECT_EQ(CopySizeText(s.bytes), s.text);
  // 187 seconds split as 3 * 60 + 7.
  EXPECT_EQ(CopyTimeText(187), "3 Min 7 Sec");
  EXPECT_EQ(CopyTimeText(0), "0 Min 0 Sec");
  EXPECT_EQ(FreeSpaceQuestion(3 * 1048576),
            "Insufficient free space on destination drive. Selected file/folder requires 3.000 MB "
            "of free space. Press Yes if you want continue with it.");
}

TEST(CopyTexts, TimeFieldsFollowTheRate) {
  // With nothing copied in no time, both fields show the clock form rather than Min and Sec.
  const auto first = CopyTimeTexts(0, 0, 100);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->elapsed, "00:00:00");
  EXPECT_EQ(first->left, "00:00:00");
  EXPECT_FALSE(CopyTimeTexts(10, 5, 100));  // under a byte a second: keep the texts
  // 187000 of 374000 bytes in 187 s is 1000 bytes a second, so the remaining 187000 bytes also
  // take 187 s.
  const auto half = CopyTimeTexts(187, 187 * 1000, 2 * 187 * 1000);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->elapsed, "3 Min 7 Sec");
  EXPECT_EQ(half->left, "3 Min 7 Sec");
  // More copied than evaluated: nothing is left, never a wrapped-around time.
  EXPECT_EQ(CopyTimeTexts(10, 5000, 100)->left, "0 Min 0 Sec");
}

TEST(CopyTexts, FreeBytesOfAFolderAndOfOneNotMadeYet) {
  storage_test::TempDir dir;
  EXPECT_GT(GetDiskFreeBytes(dir.path()), 0u);
  // A path that does not exist yet reports 0, which is why FreeBytesForFolder walks up to a
  // parent.
  EXPECT_EQ(GetDiskFreeBytes(dir.path() + "/missing/deeper"), 0u);
  // A folder not made yet has the free space of its nearest existing parent.
  EXPECT_GT(FreeBytesForFolder(dir.path() + "/missing/deeper"), 0u);
}

TEST(CopyTexts, TheSameDriveQuestionNamesWhyAndAFolderApartIsNotAsked) {
  // A target apart from the source asks nothing; the other kinds put the given reason between the
  // opening sentence and the warning.
  EXPECT_FALSE(SameDriveQuestion({TargetPlace::Apart, ""}));
  EXPECT_EQ(
      SameDriveQuestion({TargetPlace::OnSource, "Its storage is the source's: /mnt/a (vfat)."}),
      "The target folder is on the drive being recovered.\r\n\r\nIts storage is the source's: "
      "/mnt/a (vfat).\r\n\r\nSaving there may overwrite the data you are recovering. Do you "
      "want to continue?");
  EXPECT_EQ(SameDriveQuestion({TargetPlace::Unknown, "Where it is stored cannot be told: x."}),
            "It cannot be told whether the target folder is on the drive being recovered.\r\n\r\n"
            "Where it is stored cannot be told: x.\r\n\r\nSaving there may overwrite the data you "
            "are recovering. Do you want to continue?");
}
