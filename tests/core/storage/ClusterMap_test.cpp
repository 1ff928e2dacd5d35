#include "storage/ClusterMap.h"

#include <gtest/gtest.h>

namespace {

// A volume of 64 clusters of 4 sectors from sector 100. The present allocation gives clusters 10,
// 11 and 20 to files; sectors 100-107 are the volume's own areas; the allocation of clusters 30-31
// (sectors 220-227) could not be read. Found records claim: A [300, 308) and B [304, 312)
// strongly, C [400, 416) and D [408, 420) weakly, E [500, 504) strongly and F [500, 520) weakly,
// and G [212, 220), a record the present volume holds, as its own.
ClusterMap Map() {
  ClusterMap m;
  m.SetAllocationGrid(100, 4, 64);
  const std::byte bits[] = {std::byte{0}, std::byte{0x0C}, std::byte{0x10}};  // 10, 11 and 20
  m.SetAllocationBits(0, bits);
  m.MarkOtherData(100, 8);
  m.MarkUnknownClusters(30, 2);
  m.Claim(300, 8, ClaimStrength::Strong);
  m.Claim(304, 8, ClaimStrength::Strong);
  m.Claim(400, 16, ClaimStrength::Weak);
  m.Claim(408, 12, ClaimStrength::Weak);
  m.Claim(500, 4, ClaimStrength::Strong);
  m.Claim(500, 20, ClaimStrength::Weak);
  m.Claim(212, 8, ClaimStrength::Present);
  m.Settle();
  return m;
}

constexpr auto kWeak = ClaimStrength::Weak;
constexpr auto kStrong = ClaimStrength::Strong;

// A file's sectors are its own up to the first one the evidence gives to something else; the
// strongest evidence at that sector names why.
TEST(ClusterMap, AFileEndsAtTheFirstSectorThatIsNotItsOwn) {
  struct Case {
    const char* what;
    uint64_t sector, count;
    bool present;
    ClaimStrength strength;
    uint64_t own;
    NotOwn why;
  } cases[] = {
      {"free and claimed by none else", 124, 12, false, kWeak, 12, NotOwn::None},
      {"runs into cluster 10, given to a file", 132, 16, false, kWeak, 8, NotOwn::Overwritten},
      {"starts in cluster 11", 144, 8, false, kStrong, 0, NotOwn::Overwritten},
      {"ends in cluster 10", 130, 12, false, kWeak, 10, NotOwn::Overwritten},
      {"the present file of clusters 10-11", 140, 8, true, kStrong, 8, NotOwn::None},
      {"a present file past its allocation is judged by claims", 140, 12, true, kStrong, 12,
       NotOwn::None},
      {"into clusters whose allocation is unknown", 204, 24, false, kWeak, 8, NotOwn::Overwritten},
      {"unknown past what a present record claims", 220, 8, false, kWeak, 0, NotOwn::Unknown},
      {"a present file over unknown allocation", 212, 16, true, kStrong, 16, NotOwn::None},
      {"the volume's areas before its first cluster", 96, 8, true, kStrong, 4, NotOwn::Overwritten},
      {"two strong claims", 300, 8, false, kStrong, 4, NotOwn::Claimed},
      {"two weak claims", 400, 16, false, kWeak, 8, NotOwn::Claimed},
      {"a strong claim beside a weak one keeps it", 500, 4, false, kStrong, 4, NotOwn::None},
      {"a weak claim under a strong one loses it", 500, 20, false, kWeak, 0, NotOwn::Claimed},
      {"past the grid", 100 + 64 * 4, 8, false, kWeak, 8, NotOwn::None},
  };
  const ClusterMap map = Map();
  for (const Case& c : cases) {
    const ClusterMap::Own own = map.OwnSectors(c.sector, c.count, c.present, c.strength);
    EXPECT_EQ(own.sectors, c.own) << c.what;
    EXPECT_EQ(own.why, c.why) << c.what;
  }
}

// What cannot be read is never free: a map whose allocation could not be read at all holds every
// sector unknown for a file the present volume does not hold; a volume found without its boot
// sector (no grid) leaves only the claims to judge by.
TEST(ClusterMap, UnreadAllocationIsUnknownAndNoGridLeavesTheClaims) {
  ClusterMap unread;
  unread.MarkAllUnknown();
  unread.Settle();
  EXPECT_EQ(unread.OwnSectors(5000, 8, false, kStrong).why, NotOwn::Unknown);
  EXPECT_EQ(unread.OwnSectors(5000, 8, true, kStrong).why, NotOwn::None);

  ClusterMap found;
  found.Claim(1000, 8, kWeak);
  found.Claim(1004, 8, kWeak);
  found.Settle();
  EXPECT_EQ(found.OwnSectors(996, 8, false, kWeak).why, NotOwn::None);
  const ClusterMap::Own own = found.OwnSectors(1000, 8, false, kWeak);
  EXPECT_EQ(own.sectors, 4u);
  EXPECT_EQ(own.why, NotOwn::Claimed);
}

// A long file over a large map is judged in runs of clusters that share their state: a gigabyte
// of free clusters is one answer, and the first cluster given away still stops it exactly.
TEST(ClusterMap, LongRunsStopAtTheExactCluster) {
  constexpr uint64_t kClusters = uint64_t{1} << 20;
  ClusterMap m;
  m.SetAllocationGrid(0, 8, kClusters);
  m.MarkAllocated(kClusters - 3);
  m.Settle();
  const ClusterMap::Own own = m.OwnSectors(0, kClusters * 8, false, kWeak);
  EXPECT_EQ(own.sectors, (kClusters - 3) * 8);
  EXPECT_EQ(own.why, NotOwn::Overwritten);
  EXPECT_TRUE(m.Allocated(kClusters - 3));
  EXPECT_FALSE(m.Allocated(kClusters - 2));
}

}  // namespace
