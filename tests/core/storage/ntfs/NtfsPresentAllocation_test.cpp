#include "storage/ntfs/NtfsPresentAllocation.h"

#include <gtest/gtest.h>

#include "tests/core/storage/ntfs/NtfsTestRecords.h"

namespace {

// A volume at sector 100 of 4 sectors per cluster whose $Bitmap gives clusters 10-11 and 20 to
// files, and whose $MFT (at sector 400, 2 sectors per record) has records 0-5 and 40 in use.
NtfsPresentAllocation Present() {
  NtfsPresentAllocation p;
  p.known = true;
  p.firstSector = 100;
  p.sectorsPerCluster = 4;
  p.recordSectors = 2;
  NtfsAppendRun(p.mftRuns, 400, 128);
  p.clusterBitmap.assign(8, std::byte{0});
  p.clusterBitmap[1] = std::byte{0x0C};  // clusters 10 and 11
  p.clusterBitmap[2] = std::byte{0x10};  // cluster 20
  p.mftBitmap.assign(8, std::byte{0});
  p.mftBitmap[0] = std::byte{0x3F};  // records 0-5
  p.mftBitmap[5] = std::byte{0x01};  // record 40
  return p;
}

struct Piece {
  uint64_t start, sectors;
  bool sparse = false;
};

// An older record's data ends before the first cluster the present volume gives to a file; a
// sparse run holds no cluster.
TEST(NtfsPresentAllocation, OlderDataEndsAtTheFirstClusterGivenToAFile) {
  struct Case {
    const char* what;
    std::vector<Piece> runs;
    bool cut;
    std::vector<Piece> kept;
  } cases[] = {
      {"all free", {{100, 16}, {152, 8}}, false, {{100, 16}, {152, 8}}},
      {"second run meets cluster 10", {{100, 16}, {136, 12}}, true, {{100, 16}, {136, 4}}},
      {"a run starting in cluster 11", {{144, 8}}, true, {}},
      {"a run whose end meets cluster 10", {{130, 12}}, true, {{130, 10}}},
      {"sparse over claimed clusters", {{0, 40, true}, {180, 4}}, true, {{0, 40, true}}},
      {"sparse then free", {{0, 40, true}, {104, 4}}, false, {{0, 40, true}, {104, 4}}},
      {"past the bitmap", {{100 + 64 * 4, 8}}, false, {{100 + 64 * 4, 8}}},
  };
  const NtfsPresentAllocation present = Present();
  for (const Case& c : cases) {
    NtfsRunArrays runs;
    for (const Piece& r : c.runs) NtfsAppendRun(runs, r.start, r.sectors, r.sparse);
    EXPECT_EQ(NtfsCutRunsAtClaimedClusters(present, runs), c.cut) << c.what;
    ASSERT_EQ(runs.Count(), c.kept.size()) << c.what;
    for (size_t i = 0; i < c.kept.size(); ++i) {
      EXPECT_EQ(runs.starts[i], c.kept[i].start) << c.what;
      EXPECT_EQ(runs.lengths[i], c.kept[i].sectors) << c.what;
      EXPECT_EQ(runs.IsSparse(i), c.kept[i].sparse) << c.what;
    }
  }
  NtfsRunArrays runs;
  NtfsAppendRun(runs, 140, 8);
  EXPECT_FALSE(NtfsCutRunsAtClaimedClusters(NtfsPresentAllocation{}, runs)) << "not known";
  EXPECT_EQ(runs.Count(), 1u);
}

// A present record is one the present $MFT's runs place at the sector it was found at, in use in
// its $BITMAP, and carrying that number; a record too old to carry its number is placed by its
// sector alone.
TEST(NtfsPresentAllocation, APresentRecordIsInUseWhereThePresentMftHasIt) {
  constexpr int64_t kCarriesNone = -1;
  struct Case {
    int64_t carried;
    uint64_t sector;
    bool present;
  } cases[] = {
      {3, 406, true},
      {40, 480, true},
      {6, 412, false},            // not in use
      {3, 2000, false},           // outside the present $MFT: another copy of record 3
      {40, 482, false},           // record 41's place
      {4, 406, false},            // record 3's place holds a record that says it is 4
      {kCarriesNone, 406, true},  // an older record, placed by its sector
      {kCarriesNone, 407, false},
  };
  const NtfsPresentAllocation present = Present();
  for (const Case& c : cases) {
    ntfs_test::RecordBuilder r(1024, 1, c.carried < 0 ? 0 : static_cast<uint32_t>(c.carried));
    if (c.carried == kCarriesNone) ntfs_test::Put16(r.Raw(), 4, 42);  // update sequence at 42
    EXPECT_EQ(NtfsIsPresentRecord(present, r.Raw(), c.sector), c.present)
        << c.carried << " at " << c.sector;
  }
  ntfs_test::RecordBuilder r(1024, 1, 3);
  EXPECT_FALSE(NtfsIsPresentRecord(NtfsPresentAllocation{}, r.Raw(), 406)) << "not known";
}

}  // namespace
