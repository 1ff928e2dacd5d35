#include "engine/scans/FatFolderGeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Folders at the given clusters, placed by spc and base.
std::vector<DotSector> Folders(uint32_t spc, int64_t base,
                               std::initializer_list<uint32_t> clusters) {
  std::vector<DotSector> out;
  for (const uint32_t c : clusters)
    out.push_back({static_cast<uint64_t>(base + int64_t{c} * spc), c});
  return out;
}

std::vector<DotSector> Join(std::vector<DotSector> a, const std::vector<DotSector>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// A FAT32 volume of 2 KiB clusters (4 sectors, FATs of 640 sectors, 32 reserved) puts cluster 0
// at 1304. Formatted again with 38 reserved sectors it is at 1310, with FATs of 638 sectors at
// 1300, with 1 KiB clusters (FATs twice as large) at 2588 in steps of 2. Old folders written under
// one layout are judged against the boot sector of another.
TEST(FatFolderGeometry, TheFoldersChooseTheLayoutTheyWereWrittenWith) {
  const ClusterPlacement made{4, 1304}, reserved38{4, 1310}, fat638{4, 1300}, kib1{2, 2588};
  struct Case {
    const char* name;
    ClusterPlacement now;  // the present boot sector's
    std::vector<DotSector> folders;
    FolderPlacement verdict;
    ClusterPlacement placement;
  } cases[] = {
      {"no folder at all", made, {}, FolderPlacement::Present, made},
      {"folders where the boot sector puts them", made, Folders(4, 1304, {3, 9, 40, 41, 700}),
       FolderPlacement::Present, made},
      {"formatted with 38 reserved sectors", reserved38, Folders(4, 1304, {3, 9, 40, 41, 700}),
       FolderPlacement::Other, made},
      {"formatted with FATs of 638 sectors", fat638, Folders(4, 1304, {5, 6, 77, 300}),
       FolderPlacement::Other, made},
      {"formatted with 1 KiB clusters", kib1, Folders(4, 1304, {3, 4, 5, 90, 1000}),
       FolderPlacement::Other, made},
      {"written with 1 KiB clusters, formatted with 2 KiB", made,
       Folders(2, 2588, {3, 4, 5, 90, 1000}), FolderPlacement::Other, kib1},
      // A folder and a stray copy of another (a disk image kept on the volume) agree on some
      // placement; one folder where the boot sector puts it outweighs them.
      {"one folder and a stray copy", made, Join(Folders(4, 1304, {12}), Folders(4, 9000, {3})),
       FolderPlacement::Present, made},
      {"one folder that agrees by chance, many that do not", made,
       Join(Folders(4, 1304, {12}), Folders(4, 1310, {20, 21, 22, 400})), FolderPlacement::Other,
       reserved38},
      {"a single old folder elsewhere", made, Folders(4, 1310, {17}), FolderPlacement::None, made},
      {"folders on no common layout",
       made,
       {{5000, 3}, {5003, 200}, {7001, 17}},
       FolderPlacement::None,
       made},
      {"two layouts as well supported", made,
       Join(Folders(4, 1310, {3, 8}), Folders(8, 5000, {3, 9})), FolderPlacement::None, made},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FolderGeometry g = JudgeFolderGeometry(c.folders, c.now);
    EXPECT_EQ(g.verdict, c.verdict);
    EXPECT_EQ(g.placement, c.placement);
  }
}

// Many folders: stray copies anywhere do not move the layout a large volume's folders agree on.
TEST(FatFolderGeometry, StrayCopiesAmongManyFoldersChangeNothing) {
  std::vector<DotSector> folders;
  for (uint32_t c = 2; c < 2000; c += 7)
    folders.push_back({static_cast<uint64_t>(1310 + 4 * c), c});
  for (uint32_t c = 2; c < 40; ++c) folders.push_back({static_cast<uint64_t>(60000 + 8 * c), c});
  const FolderGeometry g = JudgeFolderGeometry(folders, {4, 1304});
  EXPECT_EQ(g.verdict, FolderPlacement::Other);
  EXPECT_EQ(g.placement, (ClusterPlacement{4, 1310}));
  EXPECT_EQ(g.agreeing, 286u);
}
