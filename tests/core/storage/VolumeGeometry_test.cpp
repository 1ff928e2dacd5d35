/*
 * Tests how volume geometry detection reads FAT16, FAT32 and NTFS boot sectors from a memory disk
 * and then fills, clears or leaves alone the twelve fields of g_VolumeGeometry. Each test lays out
 * a volume on the fixture's 8192-sector disk with the layout helpers. It then sets the file
 * system, start and end globals through Detect or Why and checks the result against sectors worked
 * out by hand. The geometry is preloaded with a different filler in each field, so a test can tell
 * a field left alone from one that was written or zeroed. The table-driven tests call SetUp and
 * TearDown for each case to get a fresh disk, fresh mappings and fresh globals.
 */
#include "storage/VolumeGeometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "platform/ByteOrder.h"
#include "storage/SourceGlobals.h"
#include "tests/core/storage/StorageTestUtil.h"

namespace {

using namespace storage_test;

// Filler base; field i gets kSentinel + i, so a field that moved or was swapped with another shows
// as well as one that was overwritten.
constexpr uint32_t kSentinel = 0xA5A5A5A5;
constexpr const char* kDisk = "\\\\.\\PhysicalDrive0";

// Builds the untouched-geometry value that tests compare g_VolumeGeometry against after a
// detection that must change nothing.
VolumeGeometry Sentinel() {
  VolumeGeometry g;
  // This walks the struct as twelve consecutive uint32_t starting at SectorsPerMftRecord. That
  // makes index 3 MftMirrorStartSector and index 5 FatSizeSectors, as the tests below expect.
  uint32_t* f = &g.SectorsPerMftRecord;
  for (int i = 0; i < 12; ++i) f[i] = kSentinel + i;
  return g;
}

// A byte-for-byte comparison of the whole struct, so a single changed field in any position fails
// it.
bool Same(const VolumeGeometry& a, const VolumeGeometry& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

class Geometry : public SectorPathTest {
 public:
  // Runs the base reset first, so the mapping and sentinel set here are not wiped by
  // ResetProgramState or ClearDeviceMappings.
  void SetUp() override {
    SectorPathTest::SetUp();
    disk = std::make_shared<MemoryDisk>();
    disk->bytes.resize(8192 * 512);
    // Serves the zero-filled 4 MiB memory disk as PhysicalDrive0. Each access opens a new
    // MemoryDevice over the same shared bytes, so writes made through Sector() are seen by the
    // detection.
    MapDeviceToFactory(kDisk,
                       [d = disk](DeviceAccess) { return std::make_unique<MemoryDevice>(d); });
    // Every test starts with the filler in place, so "nothing changed" means equal to Sentinel().
    g_VolumeGeometry = Sentinel();
  }
  // A 512-byte view into the disk bytes, so the helpers and the case lambdas edit sector s in
  // place.
  std::span<std::byte> Sector(uint64_t s) { return std::span(disk->bytes).subspan(s * 512, 512); }
  // Writes the 0x55 0xAA boot signature into the last two bytes of sector s; the "no signature"
  // cases clear byte 510 to break it.
  void Signature(uint64_t s) {
    Sector(s)[510] = std::byte{0x55};
    Sector(s)[511] = std::byte{0xAA};
  }
  // The text a formatter leaves at offset in a boot sector (an OEM id, a FAT type label).
  void Text(uint64_t s, size_t offset, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) Sector(s)[offset + i] = std::byte(text[i]);
  }
  // The FAT16 volume of the worked example at S = 63.
  void Fat16(uint64_t s) {
    // Fields are written at their FAT boot sector offsets, in little-endian order: 512 bytes per
    // sector, 4 sectors per cluster, 1 reserved sector, 512 root entries and a 200-sector FAT. The
    // count of FATs at byte 16 is left 0, yet the expected results place a second FAT.
    auto b = Sector(s);
    bo::StoreLe<uint16_t>(b, 11, 512);
    b[13] = std::byte{4};
    bo::StoreLe<uint16_t>(b, 14, 1);
    bo::StoreLe<uint16_t>(b, 17, 512);
    bo::StoreLe<uint16_t>(b, 22, 200);
    Text(s, 54, "FAT16   ");
    Signature(s);
    // The second FAT starts at s + 1 reserved + 200 sectors (264 when s = 63), and its first byte
    // must be a media descriptor.
    Sector(s + 1 + 200)[0] = std::byte{0xF8};
  }
  // Only these fields are set: 512-byte sectors, 8 per cluster, 32 reserved, a 32-bit FAT size at
  // 36 and root cluster 2 at 44. Every other byte of the sector stays as it was.
  void Fat32Boot(uint64_t at, uint32_t fatSize) {
    auto b = Sector(at);
    bo::StoreLe<uint16_t>(b, 11, 512);
    b[13] = std::byte{8};
    bo::StoreLe<uint16_t>(b, 14, 32);
    bo::StoreLe<uint32_t>(b, 36, fatSize);
    bo::StoreLe<uint32_t>(b, 44, 2);
    Text(at, 82, "FAT32   ");
    Signature(at);
  }
  // FAT32 at S with its backup at S + 6; the second FAT starts at S + 32 + 1000.
  void Fat32(uint64_t s) {
    // The backup at s + 6 matches the primary, so a damaged primary can be replaced by it in the
    // FAT32 cases.
    Fat32Boot(s, 1000);
    Fat32Boot(s + 6, 1000);
    // Second FAT = s + 32 reserved + 1000 FAT sectors; 3080 when s = 2048.
    Sector(s + 32 + 1000)[0] = std::byte{0xF8};
  }
  void NtfsBoot(uint64_t at, uint64_t mftCluster, uint64_t mirrorCluster) {
    auto b = Sector(at);
    bo::StoreLe<uint16_t>(b, 11, 512);
    b[13] = std::byte{8};
    bo::StoreLe<uint64_t>(b, 48, mftCluster);
    bo::StoreLe<uint64_t>(b, 56, mirrorCluster);
    // 0xF6 is a negative byte, so a file record is 2^10 = 1024 bytes, two 512-byte sectors. The 1
    // at 68 makes an index record one cluster long.
    bo::StoreLe<uint32_t>(b, 64, 0xF6);
    bo::StoreLe<uint32_t>(b, 68, 1);
    Text(at, 3, "NTFS    ");
    Signature(at);
  }
  void FileRecord(uint64_t s) {
    auto b = Sector(s);
    b[0] = std::byte{'F'}, b[1] = std::byte{'I'}, b[2] = std::byte{'L'}, b[3] = std::byte{'E'};
  }
  // NTFS at S..E with $MFT at cluster 100 and $MFTMirr at cluster 4, boot copy at E.
  void Ntfs(uint64_t s, uint64_t e) {
    // With 8 sectors per cluster, $MFT at cluster 100 is s + 800 and $MFTMirr at cluster 4 is s +
    // 32; both get a FILE record so either can confirm the volume.
    NtfsBoot(s, 100, 4);
    NtfsBoot(e, 100, 4);
    FileRecord(s + 800);
    FileRecord(s + 32);
  }
  // Sets the three source globals the detection reads and returns its 1 for found, 0 for not. An
  // end of 0 is used by the FAT callers.
  int Detect(const char* fs, int64_t s, int64_t e = 0) {
    g_FileSystemName = ParseFileSystemKind(std::string_view(fs));
    g_SourceStartSector = s;
    g_SourceEndSector = e;
    return DetectVolumeGeometry();
  }
  // Same inputs as Detect, but it returns the GeometryDetection that carries the fault, the
  // sectors read, and the refused and expected values.
  GeometryDetection Why(const char* fs, int64_t s, int64_t e = 0) {
    g_FileSystemName = ParseFileSystemKind(std::string_view(fs));
    g_SourceStartSector = s;
    g_SourceEndSector = e;
    return DetectVolumeGeometryWithReason();
  }
  std::shared_ptr<MemoryDisk> disk;
};

TEST_F(Geometry, Fat16WorkedExample) {
  Fat16(63);
  ASSERT_EQ(Detect("FAT16", 63), 1);
  const VolumeGeometry& g = g_VolumeGeometry;
  // Traced for S = 63: FAT1 = 63 + 1 = 64, FAT2 = 64 + 200 = 264, root = 64 + 2 x 200 = 464. The
  // 512 root entries of 32 bytes take 32 sectors, so data = 496 and the base = 496 - 2 x 4 = 488.
  EXPECT_EQ(g.RootDirectory, 464u);
  EXPECT_EQ(g.RootDirectorySectors, 32u);
  EXPECT_EQ(g.ClusterBaseSector, 488u);
  EXPECT_EQ(g.Fat1StartSector, 64u);
  EXPECT_EQ(g.Fat2StartSector, 264u);
  EXPECT_EQ(g.SectorsPerCluster, 4u);
  EXPECT_EQ(g.ReservedSectors, 1u);
  EXPECT_EQ(g.FatSizeSectors, 200u);
  EXPECT_EQ(g.SectorsPerMftRecord, kSentinel);  // NTFS fields stay
  EXPECT_EQ(g.MftMirrorStartSector, kSentinel + 3);
}

// The media descriptors FAT allows, as the second FAT's first byte: 0xF0 (what mformat and
// removable media use) and 0xF8 to 0xFF. Any other byte there is no FAT.
TEST_F(Geometry, EveryMediaDescriptorFatAllowsIsAccepted) {
  // Three descriptors in the accepted set, two just outside it and zero; each runs on a fresh disk
  // with both a FAT16 and a FAT32 volume.
  for (const int media : {0xF0, 0xF8, 0xF9, 0xFF, 0xF1, 0xF7, 0x00}) {
    SCOPED_TRACE(media);
    const int accepted = media == 0xF0 || media >= 0xF8 ? 1 : 0;
    SetUp();
    Fat16(63);
    // Sector 264 is the first sector of the FAT16 volume's second FAT at 63, overwritten before
    // detection.
    Sector(264)[0] = std::byte(media);
    EXPECT_EQ(Detect("FAT16", 63), accepted);
    Fat32(2048);
    Sector(2048 + 32 + 1000)[0] = std::byte(media);
    EXPECT_EQ(Detect("FAT32", 2048), accepted);
    TearDown();
  }
}

// Large clusters on a small FAT16 volume at sector 0: cluster 0 would lie before the volume.
// The base is kept in 32-bit two's complement so that base + c x spc still finds cluster c.
TEST_F(Geometry, Fat16ClusterBaseBeforeTheVolumeStartWraps) {
  Fat16(0);
  // 64 sectors per cluster is a power of two, so it is accepted; the base is 433 - 2 x 64 = 305.
  Sector(0)[13] = std::byte{64};
  ASSERT_EQ(Detect("FAT16", 0), 1);
  const VolumeGeometry& g = g_VolumeGeometry;
  // Data area: 1 + 2 x 200 + 32 = 433; cluster 2 starts there.
  EXPECT_EQ(g.ClusterBaseSector, static_cast<uint32_t>(433 - 128));
  // With 128 per cluster, cluster 2 lies 2 x 128 = 256 sectors past the base, and the sum taken in
  // 32 bits must land on the data area at 433.
  Sector(0)[13] = std::byte{128};
  ASSERT_EQ(Detect("FAT16", 0), 1);
  EXPECT_EQ(static_cast<uint32_t>(g.ClusterBaseSector + 2 * 128), 433u);
}

TEST_F(Geometry, Fat16OneFieldChanged) {
  struct Case {
    const char* name;
    std::function<void(Geometry*)> change;
    // Boot-sector faults wipe the geometry to zero. A bad media byte in the second FAT leaves it
    // at the sentinel.
    bool cleared;  // true: all twelve fields 0; false: unchanged
  } cases[] = {
      {"no signature", [](Geometry* t) { t->Sector(63)[510] = std::byte{0}; }, true},
      {"second FAT begins with no media descriptor",
       [](Geometry* t) { t->Sector(264)[0] = std::byte{0xF5}; }, false},
      {"sectors per cluster 3", [](Geometry* t) { t->Sector(63)[13] = std::byte{3}; }, true},
      {"sectors per cluster 0", [](Geometry* t) { t->Sector(63)[13] = std::byte{0}; }, true},
      {"reserved 0", [](Geometry* t) { bo::StoreLe<uint16_t>(t->Sector(63), 14, 0); }, true},
      {"FAT size 0", [](Geometry* t) { bo::StoreLe<uint16_t>(t->Sector(63), 22, 0); }, true},
      {"bytes per sector 4096", [](Geometry* t) { bo::StoreLe<uint16_t>(t->Sector(63), 11, 4096); },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh disk and sentinel per case, so one case's change cannot leak into the next; TearDown
    // then undoes the prompts and mappings.
    SetUp();
    Fat16(63);
    c.change(this);
    EXPECT_EQ(Detect("FAT16", 63), 0);
    EXPECT_TRUE(Same(g_VolumeGeometry, c.cleared ? VolumeGeometry{} : Sentinel()));
    TearDown();
  }
}

TEST_F(Geometry, OtherFileSystemNamesChangeNothing) {
  Fat16(0);
  // Only the exact names FAT16, FAT32 and NTFS are acted on; a lower-case name or a longer one is
  // treated like an unknown one and leaves every field untouched.
  for (const char* fs : {"FAT12", "UNKNOWN", "", "fat16", "NTFS5"}) {
    EXPECT_EQ(Detect(fs, 0), 0) << fs;
    EXPECT_TRUE(Same(g_VolumeGeometry, Sentinel())) << fs;
  }
}

TEST_F(Geometry, Fat32FromThePrimaryOrTheBackupBootSector) {
  struct Case {
    const char* name;
    std::function<void(Geometry*)> change;
    int result;
  } cases[] = {
      {"intact", [](Geometry*) {}, 1},
      {"primary zeroed", [](Geometry* t) { std::ranges::fill(t->Sector(2048), std::byte{0}); }, 1},
      {"primary names a wrong FAT size",
       [](Geometry* t) { bo::StoreLe<uint32_t>(t->Sector(2048), 36, 999); }, 1},
      {"primary has spc 5", [](Geometry* t) { t->Sector(2048)[13] = std::byte{5}; }, 1},
      {"both zeroed",
       [](Geometry* t) {
         std::ranges::fill(t->Sector(2048), std::byte{0});
         std::ranges::fill(t->Sector(2054), std::byte{0});
       },
       0},
      {"second FAT not 0xF8", [](Geometry* t) { t->Sector(2048 + 32 + 1000)[0] = std::byte{0}; },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Fat32(2048);
    c.change(this);
    // ASSERT stops the case if the result differs, so the field checks below never read geometry
    // from an unexpected outcome.
    ASSERT_EQ(Detect("FAT32", 2048), c.result);
    const VolumeGeometry& g = g_VolumeGeometry;
    if (c.result) {
      EXPECT_EQ(g.SectorsPerCluster, 8u);
      EXPECT_EQ(g.ReservedSectors, 32u);
      EXPECT_EQ(g.FatSizeSectors, 1000u);
      EXPECT_EQ(g.RootDirectory, 2u);
      EXPECT_EQ(g.RootDirectorySectors, 0u);
      EXPECT_EQ(g.Fat1StartSector, 2080u);
      EXPECT_EQ(g.Fat2StartSector, 3080u);
      // Data = 2048 + 32 + 2 x 1000 = 4080; minus 2 clusters of 8 gives 4064. A primary that is
      // zeroed or inconsistent yields the same numbers from the backup.
      EXPECT_EQ(g.ClusterBaseSector, 2048u + 32 + 2000 - 16);
    } else {
      EXPECT_TRUE(Same(g, Sentinel()));
    }
    TearDown();
  }
}

TEST_F(Geometry, NtfsCases) {
  // E is the last sector of the 8192-sector disk, where the backup boot sector lives.
  constexpr uint64_t S = 2048, E = 8191;
  struct Case {
    const char* name;
    std::function<void(Geometry*)> change;
    int result;
    uint32_t mft, mirror, recordSectors;
  } cases[] = {
      {"intact", [](Geometry*) {}, 1, S + 800, S + 32, 2},
      {"first sector zeroed: the last sector serves",
       [](Geometry* t) { std::ranges::fill(t->Sector(S), std::byte{0}); }, 1, S + 800, S + 32, 2},
      {"record value 2 with spc 8 in both copies",
       [](Geometry* t) {
         bo::StoreLe<uint32_t>(t->Sector(S), 64, 2);
         bo::StoreLe<uint32_t>(t->Sector(E), 64, 2);
       },
       0, 0, 0, 0},
      {"record value 2 in the first copy only",
       [](Geometry* t) { bo::StoreLe<uint32_t>(t->Sector(S), 64, 2); }, 1, S + 800, S + 32, 2},
      {"record value 1 with spc 1",
       [](Geometry* t) {
         // Both copies get 1 sector per cluster, 1 cluster per record and clusters 800 and 32. So
         // $MFT and the mirror still land on S + 800 and S + 32, now with 1-sector records.
         for (uint64_t b : {S, E}) {
           t->Sector(b)[13] = std::byte{1};
           bo::StoreLe<uint32_t>(t->Sector(b), 64, 1);
           bo::StoreLe<uint64_t>(t->Sector(b), 48, 800);
           bo::StoreLe<uint64_t>(t->Sector(b), 56, 32);
         }
       },
       1, S + 800, S + 32, 1},
      // A volume formatted with 4 KiB sectors, read in the source's 512-byte ones: one of its
      // sectors per cluster is eight of the source's, as its 1 KiB records are two.
      {"4 KiB sectors, one per cluster",
       [](Geometry* t) {
         // One 4096-byte sector per cluster is eight source sectors, so clusters 100 and 4 still
         // resolve to S + 800 and S + 32.
         for (uint64_t b : {S, E}) {
           bo::StoreLe<uint16_t>(t->Sector(b), 11, 4096);
           t->Sector(b)[13] = std::byte{1};
         }
       },
       1, S + 800, S + 32, 2},
      {"wrong $MFT cluster, right mirror",
       [](Geometry* t) {
         // Cluster 7 has no FILE record, so MftStartSector comes out 0 while the mirror at S + 32
         // is enough for success.
         bo::StoreLe<uint64_t>(t->Sector(S), 48, 7);
         bo::StoreLe<uint64_t>(t->Sector(E), 48, 7);
       },
       1, 0, S + 32, 2},
      {"$MFT cluster right only in the backup",
       [](Geometry* t) { bo::StoreLe<uint64_t>(t->Sector(S), 48, 7); }, 1, S + 800, S + 32, 2},
      {"no FILE record anywhere",
       [](Geometry* t) {
         std::ranges::fill(t->Sector(S + 800), std::byte{0});
         std::ranges::fill(t->Sector(S + 32), std::byte{0});
       },
       0, 0, 0, 0},
      {"spc 3 in both copies",
       [](Geometry* t) {
         t->Sector(S)[13] = std::byte{3};
         t->Sector(E)[13] = std::byte{3};
       },
       0, 0, 0, 0},
      {"a 64-bit $MFT cluster beyond 32 bits",
       [](Geometry* t) {
         // A cluster past 2^32 cannot be held in the 32-bit field: $MFT stays 0 and the mirror
         // alone confirms the volume.
         bo::StoreLe<uint64_t>(t->Sector(S), 48, (uint64_t{1} << 32) + 100);
         bo::StoreLe<uint64_t>(t->Sector(E), 48, (uint64_t{1} << 32) + 100);
       },
       1, 0, S + 32, 2},
      {"both boot sectors zeroed",
       [](Geometry* t) {
         std::ranges::fill(t->Sector(S), std::byte{0});
         std::ranges::fill(t->Sector(E), std::byte{0});
       },
       0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Ntfs(S, E);
    c.change(this);
    // The end is one past the volume, whose last sector E holds the backup boot sector.
    ASSERT_EQ(Detect("NTFS", S, E + 1), c.result);
    const VolumeGeometry& g = g_VolumeGeometry;
    if (c.result) {
      // The mft, mirror and record-size expectations come from each case row; a 0 there means the
      // field was left zero.
      EXPECT_EQ(g.MftStartSector, c.mft);
      EXPECT_EQ(g.MftMirrorStartSector, c.mirror);
      EXPECT_EQ(g.SectorsPerMftRecord, c.recordSectors);
      // NTFS counts clusters from the volume start, so the base is S itself.
      EXPECT_EQ(g.ClusterBaseSector, S);
      EXPECT_EQ(g.FatSizeSectors, kSentinel + 5);  // FAT fields stay
    } else {
      EXPECT_TRUE(Same(g, Sentinel()));
    }
    TearDown();
  }
}

// The end passed here is 8191, not one past it as in NtfsCases.
TEST_F(Geometry, NtfsIndexRecordSize) {
  Ntfs(0, 8191);
  ASSERT_EQ(Detect("NTFS", 0, 8191), 1);
  EXPECT_EQ(g_VolumeGeometry.SectorsPerIndexRecord, 8u);  // 1 cluster of 8 sectors
  // 0xF4 is a negative byte: 2^12 = 4096 bytes, again 8 sectors. Only the primary is changed, and
  // it is read first.
  bo::StoreLe<uint32_t>(Sector(0), 68, 0xF4);
  ASSERT_EQ(Detect("NTFS", 0, 8191), 1);
  EXPECT_EQ(g_VolumeGeometry.SectorsPerIndexRecord, 8u);
  // A positive 2 counts clusters: 2 x 8 = 16 sectors.
  bo::StoreLe<uint32_t>(Sector(0), 68, 2);
  ASSERT_EQ(Detect("NTFS", 0, 8191), 1);
  EXPECT_EQ(g_VolumeGeometry.SectorsPerIndexRecord, 16u);
}

TEST_F(Geometry, PositionsBeyond32BitsAreRefusedNotCut) {
  // A volume said to start past 2^32 on a disk that has no such sector: nothing to read, and
  // nothing cut to 32 bits.
  EXPECT_EQ(Detect("FAT32", int64_t{1} << 32), 0);
  EXPECT_TRUE(Same(g_VolumeGeometry, Sentinel()));
}

// A start so high that the boot sector's offsets cannot be added to it (a damaged or hostile
// scan log, a bad partition entry) is refused before anything is added, for every file system.
TEST_F(Geometry, StartsNearTheTopOfSixtyFourBitsAreRefusedWithoutOverflow) {
  for (const char* fs : {"FAT16", "FAT32", "NTFS"}) {
    // Just past the allowed maximum and at the very top of int64; adding even a small boot-sector
    // offset to INT64_MAX would overflow.
    for (int64_t start : {kMaxSourceSector + 1, INT64_MAX - 3, INT64_MAX}) {
      SCOPED_TRACE(std::string(fs) + " " + std::to_string(start));
      EXPECT_EQ(Detect(fs, start, INT64_MAX), 0);
      EXPECT_TRUE(Same(g_VolumeGeometry, Sentinel()));
    }
  }
}

// Each way the detection fails, from one changed field of a valid volume, names its check, the
// boot sector it read last and the value it refused; what it clears is as documented.
TEST_F(Geometry, EachFailureSaysWhy) {
  constexpr int64_t S = 2048, E = 8191;
  enum class Volume { Fat16, Fat32, Ntfs };
  struct Case {
    const char* name;
    Volume volume;
    std::function<void(Geometry*)> change;
    GeometryFault fault;
    int64_t sector, otherSector, value, expected;
    bool cleared;  // true: all twelve fields 0; false: unchanged
  } const cases[] = {
      {"FAT16 without signature", Volume::Fat16,
       [](Geometry* t) { t->Sector(S)[510] = std::byte{0}; }, GeometryFault::NoBootSignature, S, -1,
       0, 0, true},
      {"FAT16 spc 3", Volume::Fat16, [](Geometry* t) { t->Sector(S)[13] = std::byte{3}; },
       GeometryFault::ClusterSizeNotPowerOfTwo, S, -1, 3, 0, true},
      {"FAT16 reserved 0", Volume::Fat16,
       [](Geometry* t) { bo::StoreLe<uint16_t>(t->Sector(S), 14, 0); },
       GeometryFault::NoReservedSectors, S, -1, 0, 0, true},
      {"FAT16 FAT size 0", Volume::Fat16,
       [](Geometry* t) { bo::StoreLe<uint16_t>(t->Sector(S), 22, 0); }, GeometryFault::NoFatSize, S,
       -1, 0, 0, true},
      {"FAT16 bytes per sector 4096", Volume::Fat16,
       [](Geometry* t) { bo::StoreLe<uint16_t>(t->Sector(S), 11, 4096); },
       GeometryFault::SectorSizeDiffers, S, -1, 4096, 512, true},
      {"FAT16 second FAT without media byte", Volume::Fat16,
       [](Geometry* t) { t->Sector(S + 201)[0] = std::byte{0x12}; }, GeometryFault::NoFatMediaByte,
       S + 201, -1, 0x12, 0, false},
      {"FAT32 both boot sectors zeroed", Volume::Fat32,
       [](Geometry* t) {
         std::ranges::fill(t->Sector(S), std::byte{0});
         std::ranges::fill(t->Sector(S + 6), std::byte{0});
       },
       GeometryFault::NoBootSignature, S, S + 6, 0, 0, false},
      {"FAT32 spc 5 in both", Volume::Fat32,
       [](Geometry* t) {
         // With both copies bad, the fault names the backup at S + 6 as the sector read last, and
         // this FAT32 fault zeroes the geometry.
         t->Sector(S)[13] = std::byte{5};
         t->Sector(S + 6)[13] = std::byte{5};
       },
       GeometryFault::ClusterSizeNotPowerOfTwo, S + 6, -1, 5, 0, true},
      {"FAT32 second FAT without media byte", Volume::Fat32,
       [](Geometry* t) { t->Sector(S + 32 + 1000)[0] = std::byte{0}; },
       GeometryFault::NoFatMediaByte, S + 32 + 1000, -1, 0, 0, false},
      {"NTFS both boot sectors zeroed", Volume::Ntfs,
       [](Geometry* t) {
         std::ranges::fill(t->Sector(S), std::byte{0});
         std::ranges::fill(t->Sector(E), std::byte{0});
       },
       GeometryFault::NoBootSignature, S, E, 0, 0, false},
      {"NTFS spc 3 in both", Volume::Ntfs,
       [](Geometry* t) {
         // Both copies refuse spc 3, so the sector named is E, the backup read last; for NTFS the
         // geometry is left unchanged.
         t->Sector(S)[13] = std::byte{3};
         t->Sector(E)[13] = std::byte{3};
       },
       GeometryFault::ClusterSizeNotPowerOfTwo, E, -1, 3, 0, false},
      // A backup that is no boot sector at all tells nothing: the fault of the first is told.
      {"NTFS spc 3, backup zeroed", Volume::Ntfs,
       [](Geometry* t) {
         t->Sector(S)[13] = std::byte{3};
         std::ranges::fill(t->Sector(E), std::byte{0});
       },
       GeometryFault::ClusterSizeNotPowerOfTwo, S, -1, 3, 0, false},
      {"NTFS no FILE record at $MFT nor mirror, backup zeroed", Volume::Ntfs,
       [](Geometry* t) {
         // Both FILE records and the backup are zeroed, so the primary's fault stands, with its
         // $MFT cluster 100 as the value.
         std::ranges::fill(t->Sector(S + 800), std::byte{0});
         std::ranges::fill(t->Sector(S + 32), std::byte{0});
         std::ranges::fill(t->Sector(E), std::byte{0});
       },
       GeometryFault::NoMftRecord, S, -1, 100, 0, false},
      // Clusters of 256 bytes are no whole number of the source's sectors.
      {"NTFS 256-byte sectors in both", Volume::Ntfs,
       [](Geometry* t) {
         bo::StoreLe<uint16_t>(t->Sector(S), 11, 256);
         bo::StoreLe<uint16_t>(t->Sector(E), 11, 256);
       },
       GeometryFault::SectorSizeDiffers, E, -1, 256, 512, false},
      {"NTFS record value 2 with spc 8 in both", Volume::Ntfs,
       [](Geometry* t) {
         bo::StoreLe<uint32_t>(t->Sector(S), 64, 2);
         bo::StoreLe<uint32_t>(t->Sector(E), 64, 2);
       },
       GeometryFault::FileRecordSizeImplausible, E, -1, 2, 0, false},
      {"NTFS no FILE record at $MFT nor mirror", Volume::Ntfs,
       [](Geometry* t) {
         // The backup is intact here, so the same missing records are reported against E.
         std::ranges::fill(t->Sector(S + 800), std::byte{0});
         std::ranges::fill(t->Sector(S + 32), std::byte{0});
       },
       GeometryFault::NoMftRecord, E, -1, 100, 0, false},
      {"NTFS index record value beyond 32 bits", Volume::Ntfs,
       [](Geometry* t) {
         bo::StoreLe<uint32_t>(t->Sector(S), 68, 0x40000000);
         bo::StoreLe<uint32_t>(t->Sector(E), 68, 0x40000000);
       },
       GeometryFault::IndexRecordTooLarge, S, -1, 0x40000000, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Picks the name passed to Why from the case's volume kind.
    const char* fs = c.volume == Volume::Fat16   ? "FAT16"
                     : c.volume == Volume::Fat32 ? "FAT32"
                                                 : "NTFS";
    if (c.volume == Volume::Fat16) Fat16(S);
    if (c.volume == Volume::Fat32) Fat32(S);
    if (c.volume == Volume::Ntfs) Ntfs(S, E);
    // The unchanged volume must be found first, so each fault below comes from its one change
    // alone.
    ASSERT_TRUE(Why(fs, S, E + 1).Found());
    // The successful detection just wrote fields, so the sentinel is restored before the changed
    // volume is read.
    g_VolumeGeometry = Sentinel();
    c.change(this);
    const GeometryDetection d = Why(fs, S, E + 1);
    EXPECT_EQ(d.fault, c.fault);
    EXPECT_EQ(d.sector, c.sector);
    EXPECT_EQ(d.otherSector, c.otherSector);
    EXPECT_EQ(d.value, c.value);
    EXPECT_EQ(d.expected, c.expected);
    // The expected fault, sector, other sector, value and expected value all come from the row, so
    // each case states the whole report.
    EXPECT_TRUE(Same(g_VolumeGeometry, c.cleared ? VolumeGeometry{} : Sentinel()));
    TearDown();
  }
}

// A volume read as another file system fails on whichever field comes first; the reason names the
// file system its boot sector holds instead. Nothing else of the detection changes.
TEST_F(Geometry, AVolumeOfAnotherFileSystemIsNamed) {
  constexpr int64_t S = 2048, E = 8191;
  struct Case {
    const char* built;
    const char* chosen;
    FileSystemKind named;
  } const cases[] = {
      {"FAT32", "NTFS", FileSystemKind::Fat32},
      {"NTFS", "FAT32", FileSystemKind::Ntfs},
      {"NTFS", "FAT16", FileSystemKind::Ntfs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.built) + " chosen as " + c.chosen);
    SetUp();
    if (std::string_view(c.built) == "FAT32") Fat32(S);
    if (std::string_view(c.built) == "NTFS") Ntfs(S, E);
    const GeometryDetection d = Why(c.chosen, S, E + 1);
    EXPECT_EQ(d.fault, GeometryFault::OtherFileSystem);
    EXPECT_EQ(d.sector, S);
    // value carries the kind the boot sector names, cast back to FileSystemKind for the
    // comparison.
    EXPECT_EQ(static_cast<FileSystemKind>(d.value), c.named);
    TearDown();
  }
}

// The checks made before any sector is read.
TEST_F(Geometry, ChecksOfTheSourceSayWhy) {
  EXPECT_EQ(Why("FAT12", 0).fault, GeometryFault::FileSystemNotRead);
  EXPECT_EQ(Why("UNKNOWN", 0).fault, GeometryFault::FileSystemNotRead);
  const GeometryDetection far = Why("NTFS", kMaxSourceSector + 1);
  EXPECT_EQ(far.fault, GeometryFault::StartOutOfRange);
  EXPECT_EQ(far.value, kMaxSourceSector + 1);
  // 513 bytes per sector is not read; the fault reports the value unchanged.
  g_BytesPerSector = 513;
  const GeometryDetection odd = Why("FAT32", 0);
  EXPECT_EQ(odd.fault, GeometryFault::SectorSizeNotRead);
  EXPECT_EQ(odd.value, 513);
  // The 512-byte sector size is restored before the final check that none of these early refusals
  // touched the geometry.
  g_BytesPerSector = 512;
  EXPECT_TRUE(Same(g_VolumeGeometry, Sentinel()));
}

}  // namespace
