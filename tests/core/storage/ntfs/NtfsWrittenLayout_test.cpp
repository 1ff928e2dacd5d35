#include "storage/ntfs/NtfsWrittenLayout.h"

#include <gtest/gtest.h>

#include "storage/ntfs/NtfsMftMap.h"
#include "storage/ntfs/NtfsRecord.h"
#include "tests/core/storage/StorageTestUtil.h"
#include "tests/core/storage/ntfs/NtfsTestRecords.h"

namespace {

using ntfs_test::Bytes;
using ntfs_test::Put64;
using ntfs_test::RecordBuilder;

constexpr const char* kDevice = "\\\\.\\PhysicalDrive0";

// A FILE record numbered `number` whose unnamed $DATA maps `clusters` clusters of clusterBytes
// from cluster `lcn`, as NTFS writes it: allocated size = clusters x cluster size, highest VCN =
// clusters - 1.
Bytes DataRecord(uint32_t number, uint32_t lcn, uint32_t clusters, uint64_t clusterBytes,
                 uint64_t allocated = 0) {
  RecordBuilder r(1024, 1, number);
  const size_t at = r.NonResident(0x80, ntfs_test::OneRun(clusters, lcn), clusters * clusterBytes);
  Put64(r.Raw(), at + 24, clusters - 1);
  Put64(r.Raw(), at + 40, allocated ? allocated : clusters * clusterBytes);
  return r.Raw();
}

TEST(NtfsClusterBytes, AllocatedSizeOverClustersMapped) {
  struct Case {
    uint64_t allocated, highestVcn, sectorBytes;
    std::optional<uint64_t> bytes;
  } cases[] = {
      {4 * 4096, 3, 512, 4096},
      {27 * 1024, 26, 512, 1024},
      {8192, 15, 512, 512},
      {8192, 0, 512, 8192},
      {3 * 4096, 3, 512, {}},      // not a whole number per cluster
      {6 * 1024, 1, 512, {}},      // 3 KiB: not a power of two
      {4096, 15, 512, {}},         // 256 bytes: below a sector
      {64ull << 20, 15, 512, {}},  // 4 MiB: larger than NTFS writes
      {0, 0, 512, {}},
      {4096, UINT64_MAX, 512, {}},
      {4096, 0, 0, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NtfsClusterBytesOf(c.allocated, c.highestVcn, c.sectorBytes), c.bytes)
        << c.allocated << "/" << c.highestVcn;
}

// Which records tell the cluster size of the volume at sector 0, as found at sector t: the
// records of a volume of 4 KiB clusters (MFT at cluster 4, mirror at cluster 6143) formatted again
// with 1 KiB clusters (MFT at cluster 16, mirror at 24575) where each copy lies.
TEST(NtfsLayoutWitness, EachRecordTellsTheSizeWhereItLies) {
  struct Case {
    const char* what;
    Bytes record;
    uint64_t t;
    uint32_t spc;  // 0: tells nothing
  } cases[] = {
      {"old $MFT in its MFT", DataRecord(0, 4, 39, 4096), 32, 8},
      {"old $MFT's copy in the mirror", DataRecord(0, 4, 39, 4096), 49144, 0},
      {"old $MFTMirr in the mirror", DataRecord(1, 6143, 1, 4096), 49146, 8},
      {"old $MFTMirr in its MFT", DataRecord(1, 6143, 1, 4096), 34, 0},
      {"new $MFT in its MFT", DataRecord(0, 16, 27, 1024), 32, 2},
      {"new $MFTMirr in the mirror", DataRecord(1, 24575, 4, 1024), 49152, 2},
      {"old $Boot", DataRecord(7, 0, 2, 4096), 46, 8},
      {"new $Boot", DataRecord(7, 0, 8, 1024), 46, 2},
      {"$Boot whose data is not at cluster 0", DataRecord(7, 5, 2, 4096), 46, 0},
      {"$MFT whose sizes do not divide", DataRecord(0, 4, 39, 4096, 39 * 4096 + 512), 32, 0},
      {"$MFT whose sizes give another cluster size", DataRecord(0, 4, 39, 2048), 32, 0},
      {"record 5", DataRecord(5, 4, 39, 4096), 32, 0},
  };
  for (const Case& c : cases) {
    const auto w = NtfsReadLayoutWitness(c.record, 512);
    const uint32_t spc = w ? NtfsWitnessedSectorsPerCluster(*w, c.t, 0, 512) : 0;
    EXPECT_EQ(spc, c.spc) << c.what;
  }
  // The same records on a volume that begins at sector 2048.
  const auto mft = NtfsReadLayoutWitness(DataRecord(0, 4, 39, 4096), 512);
  ASSERT_TRUE(mft);
  EXPECT_EQ(NtfsWitnessedSectorsPerCluster(*mft, 2048 + 32, 2048, 512), 8u);
  EXPECT_EQ(NtfsWitnessedSectorsPerCluster(*mft, 32, 2048, 512), 0u);
}

class NtfsRunsAsWrittenTest : public storage_test::SectorPathTest {
 protected:
  void SetUp() override {
    SectorPathTest::SetUp();
    auto disk = std::make_shared<MemoryDisk>();
    disk->bytes.assign(8192 * 512, std::byte{0});
    storage_test::ServeDisk(kDevice, disk, std::make_shared<FaultPlan>());
    SetDevicePath(0, kDevice);
    g_CurrentDevice = 0;
  }
  void TearDown() override {
    ResetMftMap();
    SectorPathTest::TearDown();
  }
};

// A record found by its signature has its runs read with the cluster size its own sizes give,
// when that is the volume's present size or one the volume's records told; else not at all.
TEST_F(NtfsRunsAsWrittenTest, RunsFollowTheSizeTheRecordWasWrittenWith) {
  struct Case {
    const char* what;
    uint32_t presentSpc;
    std::vector<NtfsWrittenClusterSize> told;
    uint64_t recordClusterBytes;
    uint32_t spc;  // the size the runs are read with; 0: none
  } cases[] = {
      {"present size", 8, {}, 4096, 8},
      {"older, larger size told", 2, {{0, 8}}, 4096, 8},
      {"older, smaller size told", 8, {{0, 2}}, 1024, 2},
      {"older size not told", 2, {}, 4096, 0},
      {"told for another volume", 2, {{2048, 8}}, 4096, 0},
      {"told, but not the record's", 2, {{0, 4}}, 4096, 0},
  };
  for (const Case& c : cases) {
    ResetMftMap();
    for (const auto& t : c.told) NoteNtfsWrittenClusterSize(t.firstSector, t.sectorsPerCluster);
    Bytes record = DataRecord(70, 100, 4, c.recordClusterBytes);
    ASSERT_EQ(ApplyUpdateSequenceFixup(record), 1);
    const NtfsVolume volume{0, 8192, c.presentSpc};
    NtfsRunArrays runs;
    const auto as = NtfsReadDataRunsAsWritten(kDevice, record, 70, 1000, 2, volume, runs);
    if (c.spc == 0) {
      EXPECT_FALSE(as) << c.what;
      EXPECT_EQ(runs.Count(), 0u) << c.what;
      continue;
    }
    ASSERT_TRUE(as) << c.what;
    EXPECT_EQ(as->sectorsPerCluster, c.spc) << c.what;
    ASSERT_EQ(runs.Count(), 1u) << c.what;
    EXPECT_EQ(runs.starts[0], 100u * c.spc) << c.what;
    EXPECT_EQ(runs.lengths[0], 4u * c.spc) << c.what;
  }
}

}  // namespace
