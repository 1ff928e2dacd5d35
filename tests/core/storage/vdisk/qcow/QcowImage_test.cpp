/*
 * Tests the QCOW version 1 and 2 reader and the QED reader on images that ClusterImageBuilder
 * assembles in memory. The builder lays out a header, an L1 table, L2 tables and data clusters;
 * tests patch header fields or table entries through it, and then hand the bytes to Opened, which
 * puts them in an in-memory file set and opens the chosen reader. The parameterised ClusterFormats
 * suite runs the shared reading rules on all three kinds: unwritten clusters read as zeros, while
 * reads out of range or over truncated data fail with zeroed buffers. The QcowImage and QedImage
 * tests cover flag bits and the header checks of each format.
 */
#include "storage/vdisk/qcow/QcowImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "storage/vdisk/qed/QedImage.h"
#include "tests/core/storage/vdisk/VdiskTestImages.h"

namespace {

using vdisk_test::ClusterImageBuilder;
using vdisk_test::MemoryFiles;
using vdisk_test::SectorByte;
using vdisk_test::SectorHolds;
using Kind = ClusterImageBuilder::Kind;

constexpr uint64_t kBit63 = uint64_t{1} << 63;
constexpr uint64_t kBit62 = uint64_t{1} << 62;

// Opens bytes as "disk" with the reader of kind.
struct Opened {
  MemoryFiles files;
  std::unique_ptr<ClusteredImage> reader;
  // The open outcome as an int: the tests expect 1 for an opened image, 0 for a file that is not
  // of the format, and 2 for a header the reader refuses; -1 means Open has not run.
  int result = -1;

  Opened(Kind kind, std::vector<std::byte> bytes) {
    files.Put("disk", std::move(bytes));
    if (kind == Kind::Qed)
      reader = std::make_unique<QedImage>(files.Opener());
    else
      reader = std::make_unique<QcowImage>(files.Opener());
    result = static_cast<int>(reader->Open("disk", nullptr));
  }

  // Reads one 512-byte guest sector; the result and the bytes.
  std::pair<int, std::vector<std::byte>> Sector(uint64_t sector) {
    // 0xEE tells bytes the reader zeroed apart from bytes it never touched.
    std::vector<std::byte> out(512, std::byte{0xEE});
    const int r = reader->Read(sector * 512, out);
    return {r, out};
  }
};

// 512-byte clusters for QCOW (64 entries per L2 table, 32 KiB per table), 4 KiB for QED.
ClusterImageBuilder SmallImage(Kind kind) {
  // With 9 cluster bits and a 128 KiB guest there are 256 clusters of 512 bytes; QCOW 1 also gets
  // 6 L2 bits, so its tables hold 64 entries as version 2's do. QED has 4 KiB clusters over 8 MiB,
  // 2048 clusters.
  switch (kind) {
    case Kind::Qcow1:
      return ClusterImageBuilder(kind, 9, 128 * 1024, 6);
    case Kind::Qcow2:
      return ClusterImageBuilder(kind, 9, 128 * 1024);
    case Kind::Qed:
      break;
  }
  return ClusterImageBuilder(kind, 12, 8 * 1024 * 1024);
}

class ClusterFormats : public ::testing::TestWithParam<Kind> {};

TEST_P(ClusterFormats, WrittenClustersReadBackAndUnwrittenOnesAreZeros) {
  ClusterImageBuilder b = SmallImage(GetParam());
  const uint64_t sectorsPerCluster = b.ClusterBytes() / 512;
  const uint64_t entriesPerTable = b.ClusterBytes() / 8;  // also QCOW 1 here: 2^6 with 512 bytes
  // Clusters in the first table, in a later table (a second L1 entry), and the disk's last one.
  const uint64_t written[] = {0, 3, entriesPerTable + 1, 255};
  for (uint64_t c : written) b.Write(c);
  Opened image(GetParam(), b.Bytes());
  ASSERT_EQ(image.result, 1);
  for (uint64_t c : written) {
    // The first and the last sector of each written cluster.
    for (uint64_t s : {c * sectorsPerCluster, (c + 1) * sectorsPerCluster - 1}) {
      auto [r, bytes] = image.Sector(s);
      EXPECT_EQ(r, 1) << s;
      EXPECT_TRUE(SectorHolds(bytes, SectorByte(s))) << s;
    }
  }
  // Unwritten: an empty L2 entry, and a range whose L1 entry is empty.
  for (uint64_t c : {uint64_t{1}, 2 * entriesPerTable + 5}) {
    auto [r, bytes] = image.Sector(c * sectorsPerCluster);
    EXPECT_EQ(r, 1) << c;
    EXPECT_TRUE(SectorHolds(bytes, std::byte{0})) << c;
  }
}

TEST_P(ClusterFormats, ReadsOutsideTheDiskFailWithZeros) {
  ClusterImageBuilder b = SmallImage(GetParam());
  b.Write(0);
  Opened image(GetParam(), b.Bytes());
  ASSERT_EQ(image.result, 1);
  const uint64_t diskBytes = image.reader->DiskSizeBytes();
  std::vector<std::byte> out(1024, std::byte{0xEE});
  // 1024 bytes from the last sector run 512 past the end; the test expects the whole buffer
  // zeroed, including its in-range first half.
  EXPECT_EQ(image.reader->Read(diskBytes - 512, out), 0);  // runs past the end
  EXPECT_TRUE(SectorHolds(out, std::byte{0}));
  EXPECT_EQ(image.reader->Read(diskBytes, std::span(out).first(512)), 0);
  // An empty buffer also counts as a failed read.
  EXPECT_EQ(image.reader->Read(0, std::span(out).first(0)), 0);
}

TEST_P(ClusterFormats, ARangeAcrossClustersIsReadPieceByPiece) {
  ClusterImageBuilder b = SmallImage(GetParam());
  b.Write(0);
  b.Write(1);
  Opened image(GetParam(), b.Bytes());
  const uint64_t c = b.ClusterBytes();
  std::vector<std::byte> out(1024);
  // Reads the last sector of cluster 0 and the first of cluster 1; with 512-byte QCOW clusters
  // these are guest sectors 0 and 1.
  ASSERT_EQ(image.reader->Read(c - 512, out), 1);
  EXPECT_TRUE(SectorHolds(std::span(out).first(512), SectorByte(c / 512 - 1)));
  EXPECT_TRUE(SectorHolds(std::span(out).subspan(512), SectorByte(c / 512)));
}

TEST_P(ClusterFormats, DataOrTablesBeyondTheFileFail) {
  ClusterImageBuilder b = SmallImage(GetParam());
  b.Write(0);
  b.Write(1);
  std::vector<std::byte> bytes = b.Bytes();
  bytes.resize(bytes.size() - 512);  // the last data cluster is cut short
  Opened image(GetParam(), bytes);
  ASSERT_EQ(image.result, 1);
  const uint64_t sectorsPerCluster = b.ClusterBytes() / 512;
  EXPECT_EQ(image.Sector(0).first, 1);
  // The last sector of cluster 1, the cluster the cut reaches.
  auto [r, out] = image.Sector(2 * sectorsPerCluster - 1);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(SectorHolds(out, std::byte{0}));

  // An L1 entry naming a table past the end of the file.
  ClusterImageBuilder far = SmallImage(GetParam());
  far.Write(0);
  // L1 entry 0 now points to byte 2^40, far past the file.
  far.SetL1(0, uint64_t{1} << 40);
  Opened farImage(GetParam(), far.Bytes());
  // Open does not check where the L2 tables lie; the failure shows on the read of sector 0.
  ASSERT_EQ(farImage.result, 1);
  EXPECT_EQ(farImage.Sector(0).first, 0);
}

INSTANTIATE_TEST_SUITE_P(Readers, ClusterFormats,
                         ::testing::Values(Kind::Qcow1, Kind::Qcow2, Kind::Qed),
                         [](const auto& info) {
                           // Test names take the kind's name, so a failure shows which reader
                           // broke.
                           return info.param == Kind::Qcow1   ? "Qcow1"
                                  : info.param == Kind::Qcow2 ? "Qcow2"
                                                              : "Qed";
                         });

TEST(QcowImage, FlagBitsOfVersion2EntriesAreNotPartOfTheOffset) {
  ClusterImageBuilder b(Kind::Qcow2, 9, 128 * 1024);
  // Write returns the file offset of the data cluster, which is reused below to rebuild the L2
  // entry with a flag.
  const uint64_t data = b.Write(0);
  // Cluster 70 is past the first 64 entries, so it lies under L1 entry 1.
  b.Write(70);  // second table
  // "Copied" (bit 63) on the L1 and L2 entries, as images written by a running machine carry.
  b.SetL1(0, b.L1(0) | kBit63);
  b.SetL2(0, data | kBit63);
  Opened image(Kind::Qcow2, b.Bytes());
  ASSERT_EQ(image.result, 1);
  auto [r, bytes] = image.Sector(0);
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(SectorHolds(bytes, SectorByte(0)));
  // Sector 70 is cluster 70 here, reached through an L1 entry that carries no flag.
  EXPECT_TRUE(SectorHolds(image.Sector(70).second, SectorByte(70)));
}

// Version 2 marks a compressed cluster with bit 62 and version 1 with bit 63; the reader fails
// such reads and zeroes the buffer.
TEST(QcowImage, CompressedClustersFailToRead) {
  struct Case {
    Kind kind;
    uint64_t flag;
  } cases[] = {{Kind::Qcow2, kBit62}, {Kind::Qcow1, kBit63}};
  for (const Case& c : cases) {
    ClusterImageBuilder b(c.kind, 9, 128 * 1024, 6);
    b.SetL2(0, b.Write(0) | c.flag);
    Opened image(c.kind, b.Bytes());
    ASSERT_EQ(image.result, 1);
    auto [r, bytes] = image.Sector(0);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(SectorHolds(bytes, std::byte{0}));
  }
}

TEST(QcowImage, AFreshImageEndsRightAfterItsL1Table) {
  // 4 KiB clusters: the 2-entry L1 table is 16 bytes, far less than a cluster.
  ClusterImageBuilder b(Kind::Qcow2, 12, 4 * 1024 * 1024);
  std::vector<std::byte> bytes = b.Bytes();
  // The file ends right after those 16 bytes, with no padding up to a cluster.
  ASSERT_EQ(bytes.size(), b.L1Offset() + 16);
  Opened image(Kind::Qcow2, bytes);
  ASSERT_EQ(image.result, 1);
  // Sector 5000 is byte 2,560,000, under L1 entry 1, which no write has filled.
  auto [r, out] = image.Sector(5000);
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(SectorHolds(out, std::byte{0}));
}

TEST(QcowImage, SixtyFourKiBClustersHave8192EntriesPerTable) {
  // 16 cluster bits give 64 KiB clusters, and 8192 entries per L2 table map 512 MiB, so the 2 GiB
  // disk needs 4 L1 entries.
  ClusterImageBuilder b(Kind::Qcow2, 16, uint64_t{2} << 30);
  b.Write(8192);  // guest offset 0x10000 × 8192: the first cluster of L1 entry 1
  Opened image(Kind::Qcow2, b.Bytes());
  ASSERT_EQ(image.result, 1);
  EXPECT_NE(b.L1(1), 0u);
  // 0x10000 x 8192 = 512 MiB, or sector 1,048,576.
  const uint64_t sector = uint64_t{0x10000} * 8192 / 512;
  EXPECT_TRUE(SectorHolds(image.Sector(sector).second, SectorByte(sector)));
}

TEST(QcowImage, OpenResults) {
  using Edit = std::function<void(ClusterImageBuilder&)>;
  struct Case {
    const char* what;
    Kind kind;
    Edit edit;
    int result;
  } cases[] = {
      {"version 2", Kind::Qcow2, [](auto&) {}, 1},
      {"version 1", Kind::Qcow1, [](auto&) {}, 1},
      {"wrong magic", Kind::Qcow2, [](auto& b) { b.File().Be32(0, 0x514649FC); }, 0},
      {"version 3", Kind::Qcow2, [](auto& b) { b.File().Be32(4, 3); }, 0},
      {"version 0", Kind::Qcow2, [](auto& b) { b.File().Be32(4, 0); }, 0},
      {"backing file", Kind::Qcow2, [](auto& b) { b.File().Be64(8, 200); }, 2},
      {"version 1 backing file", Kind::Qcow1, [](auto& b) { b.File().Be64(8, 200); }, 2},
      {"encrypted", Kind::Qcow2, [](auto& b) { b.File().Be32(32, 1); }, 2},
      {"version 1 encrypted", Kind::Qcow1, [](auto& b) { b.File().Be32(36, 1); }, 2},
      {"snapshot", Kind::Qcow2, [](auto& b) { b.File().Be32(60, 1); }, 2},
      {"cluster bits 8", Kind::Qcow2, [](auto& b) { b.File().Be32(20, 8); }, 2},
      {"cluster bits 22", Kind::Qcow2, [](auto& b) { b.File().Be32(20, 22); }, 2},
      {"version 1 cluster bits 17", Kind::Qcow1,
       [](auto& b) { b.File().Fill(32, 1, std::byte{17}); }, 2},
      {"version 1 L2 bits 14", Kind::Qcow1, [](auto& b) { b.File().Fill(33, 1, std::byte{14}); },
       2},
      {"L1 too short for the disk", Kind::Qcow2, [](auto& b) { b.File().Be32(36, 3); }, 2},
      {"L1 past the file", Kind::Qcow2, [](auto& b) { b.File().Be64(40, 1u << 20); }, 2},
      {"L1 not on a cluster", Kind::Qcow2, [](auto& b) { b.File().Be64(40, 520); }, 2},
      {"L1 count beyond the file", Kind::Qcow2, [](auto& b) { b.File().Be32(36, 0xFFFFFFFF); }, 2},
      {"disk of 2^60 bytes", Kind::Qcow1, [](auto& b) { b.File().Be64(24, uint64_t{1} << 60); }, 2},
      {"header cut short", Kind::Qcow2, [](auto& b) { b.File().bytes.resize(60); }, 2},
      {"four bytes", Kind::Qcow2, [](auto& b) { b.File().bytes.resize(4); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClusterImageBuilder b(c.kind, 9, 128 * 1024, 6);
    b.Write(0);
    c.edit(b);
    Opened image(c.kind, b.Bytes());
    EXPECT_EQ(image.result, c.result);
    // After a refused open, reads fail.
    if (c.result != 1) {
      EXPECT_EQ(image.Sector(0).first, 0);  // nothing stays open
    }
  }
  MemoryFiles none;
  QcowImage missing(none.Opener());
  // A missing file gives CannotOpen.
  EXPECT_EQ(missing.Open("absent", nullptr), VirtualDiskOpen::CannotOpen);
}

TEST(QedImage, AZeroClusterEntryReadsAsZeros) {
  ClusterImageBuilder b(Kind::Qed, 12, 8 * 1024 * 1024);
  b.Write(0);
  b.Write(1);
  // An L2 entry of 1 marks cluster 1 as a zero cluster; with 4 KiB clusters sector 8 is its first
  // sector, and sector 7 is still cluster 0's data.
  b.SetL2(1, 1);
  Opened image(Kind::Qed, b.Bytes());
  ASSERT_EQ(image.result, 1);
  auto [r, out] = image.Sector(8);
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(SectorHolds(out, std::byte{0}));
  EXPECT_TRUE(SectorHolds(image.Sector(7).second, SectorByte(7)));
}

TEST(QedImage, OpenResults) {
  using Edit = std::function<void(ClusterImageBuilder&)>;
  struct Case {
    const char* what;
    Edit edit;
    int result;
  } cases[] = {
      {"as built", [](auto&) {}, 1},
      {"wrong magic", [](auto& b) { b.File().Text(0, "QEF"); }, 0},
      {"size not whole sectors", [](auto& b) { b.File().Le64(48, 1000000); }, 0},
      {"backing file", [](auto& b) { b.File().Le64(16, 1); }, 2},
      {"unknown feature", [](auto& b) { b.File().Le64(16, 8); }, 2},
      {"not closed cleanly", [](auto& b) { b.File().Le64(16, 2); }, 1},
      {"cluster size not a power of two", [](auto& b) { b.File().Le32(4, 5000); }, 2},
      {"cluster size 2 KiB", [](auto& b) { b.File().Le32(4, 2048); }, 2},
      {"table size 3", [](auto& b) { b.File().Le32(8, 3); }, 2},
      {"table size 32", [](auto& b) { b.File().Le32(8, 32); }, 2},
      {"L1 at 0", [](auto& b) { b.File().Le64(40, 0); }, 2},
      {"L1 not on a cluster", [](auto& b) { b.File().Le64(40, 4608); }, 2},
      {"L1 past the file", [](auto& b) { b.File().Le64(40, uint64_t{1} << 30); }, 2},
      {"disk larger than the tables map", [](auto& b) { b.File().Le64(48, uint64_t{1} << 31); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClusterImageBuilder b(Kind::Qed, 12, 8 * 1024 * 1024);
    b.Write(0);
    c.edit(b);
    Opened image(Kind::Qed, b.Bytes());
    EXPECT_EQ(image.result, c.result);
  }
}

}  // namespace
