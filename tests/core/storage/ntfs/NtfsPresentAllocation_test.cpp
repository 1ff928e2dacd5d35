#include "storage/ntfs/NtfsPresentAllocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "storage/SourceGlobals.h"
#include "tests/core/storage/StorageTestUtil.h"
#include "tests/core/storage/ntfs/NtfsTestRecords.h"

namespace {

// A $MFT at sector 400 of 2 sectors per record, with records 0-5 and 40 in use.
NtfsPresentAllocation Present() {
  NtfsPresentAllocation p;
  p.known = true;
  p.firstSector = 100;
  p.sectorsPerCluster = 4;
  p.recordSectors = 2;
  NtfsAppendRun(p.mftRuns, 400, 128);
  p.mftBitmap.assign(8, std::byte{0});
  p.mftBitmap[0] = std::byte{0x3F};  // records 0-5
  p.mftBitmap[5] = std::byte{0x01};  // record 40
  return p;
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

using ntfs_test::Bytes;
using ntfs_test::RecordBuilder;

// A volume of 8,000 clusters of one sector at the start of a disk, written as NTFS writes one
// whose $MFT has grown in pieces: record 0 keeps its first run (records 0-15, sectors 16-47) and
// an attribute list naming record 15, which holds the run of records 16-31 (sectors 600-631).
// $Bitmap (record 6) lies in sectors 700-701 and gives clusters 0-47, 600-631, 700-701 and
// 3000-3007 to files; the $MFT's own $BITMAP has records 0-15 and 20 in use.
class NtfsPresentVolume : public storage_test::SectorPathTest {
 protected:
  static constexpr const char* kDevice = "\\\\.\\PhysicalDrive0";
  static constexpr uint64_t kSectors = 8001;

  void SetUp() override {
    SectorPathTest::SetUp();
    m_Disk = std::make_shared<MemoryDisk>();
    m_Disk->bytes.resize(kSectors * 512);
    m_Plan = std::make_shared<FaultPlan>();
    storage_test::ServeDisk(kDevice, m_Disk, m_Plan);
    SetDevicePath(0, kDevice);
    g_CurrentDevice = 0;
    g_BytesPerSector = 512;
    g_SourceEndSector = kSectors;

    Bytes boot(512);
    std::memcpy(boot.data() + 3, "NTFS    ", 8);
    ntfs_test::Put16(boot, 11, 512);
    boot[13] = std::byte{1};
    ntfs_test::Put64(boot, 40, kSectors - 1);
    ntfs_test::Put64(boot, 48, 16);
    boot[64] = std::byte{0xF6};  // records of 2^10 bytes
    boot[510] = std::byte{0x55};
    boot[511] = std::byte{0xAA};
    Put(0, boot);

    RecordBuilder mft(1024, 1, 0);
    mft.Resident(0x20, RecordBuilder::AttributeList({{0x80, 0, 0}, {0x80, 15, 32}}));
    mft.NonResident(0x80, ntfs_test::OneRun(32, 16), 32 * 1024);
    Bytes records(4);
    records[0] = std::byte{0xFF};
    records[1] = std::byte{0xFF};
    records[2] = std::byte{0x10};  // record 20
    mft.Resident(0xB0, records);
    Put(16, mft.Protected());
    RecordBuilder extension(1024, 1, 15, 0);
    extension.NonResident(0x80, ntfs_test::OneRun(32, 600), 0, u"", 32);
    Put(16 + 2 * 15, extension.Protected());
    RecordBuilder bitmap(1024, 1, 6);
    bitmap.NonResident(0x80, ntfs_test::OneRun(2, 700), (kSectors - 1 + 7) / 8);
    Put(16 + 2 * 6, bitmap.Protected());
    Put(600 + 2 * 4, RecordBuilder(1024, 1, 20).Protected());

    Bytes bits(1024);
    auto set = [&](uint64_t from, uint64_t count) {
      for (uint64_t c = from; c < from + count; ++c) bits[c / 8] |= std::byte(1 << (c % 8));
    };
    set(0, 48);
    set(600, 32);
    set(700, 2);
    set(3000, 8);
    Put(700, bits);
  }
  void TearDown() override {
    ResetProgramState();
    SectorPathTest::TearDown();
  }
  void Put(uint64_t sector, const Bytes& b) {
    std::copy(b.begin(), b.end(),
              m_Disk->bytes.begin() + static_cast<std::ptrdiff_t>(sector * 512));
  }
  bool Read(NtfsPresentAllocation& records, ClusterMap& map) {
    const bool read = NtfsReadPresentAllocation(kDevice, {0, kSectors, 1}, records, map);
    map.Settle();
    return read;
  }
  NotOwn Why(const ClusterMap& map, uint64_t sector) {
    return map.OwnSectors(sector, 1, false, ClaimStrength::Strong).why;
  }

  std::shared_ptr<MemoryDisk> m_Disk;
  std::shared_ptr<FaultPlan> m_Plan;
};

// The present $Bitmap is read through a $MFT that has an attribute list, and the records its
// later pieces hold are known as present records.
TEST_F(NtfsPresentVolume, ReadsThroughAnMftWithAnAttributeList) {
  NtfsPresentAllocation records;
  ClusterMap map;
  ASSERT_TRUE(Read(records, map));
  EXPECT_TRUE(records.known);
  EXPECT_EQ(Why(map, 3003), NotOwn::Overwritten);
  EXPECT_EQ(Why(map, 620), NotOwn::Overwritten);
  EXPECT_EQ(Why(map, 4000), NotOwn::None);
  EXPECT_EQ(Why(map, 7999), NotOwn::None);
  RecordBuilder twenty(1024, 1, 20);
  EXPECT_TRUE(NtfsIsPresentRecord(records, twenty.Raw(), 608));
  RecordBuilder twentyOne(1024, 1, 21);
  EXPECT_FALSE(NtfsIsPresentRecord(records, twentyOne.Raw(), 610));
}

// What cannot be read is unknown, never free: a bitmap sector that does not read leaves the
// clusters it tells of unknown (and only those); a $Bitmap or $MFT record that does not read
// leaves the whole volume unknown.
TEST_F(NtfsPresentVolume, WhatCannotBeReadIsUnknown) {
  struct Case {
    const char* what;
    uint64_t bad;
    bool read;
    NotOwn at4000, at6000;
  } cases[] = {
      {"the bitmap's second sector", 701, true, NotOwn::None, NotOwn::Unknown},
      {"record 6", 16 + 2 * 6 + 1, false, NotOwn::Unknown, NotOwn::Unknown},
      {"record 0", 16, false, NotOwn::Unknown, NotOwn::Unknown},
  };
  for (const Case& c : cases) {
    m_Plan->badSectors = {c.bad};
    ResetDeviceHandleCache();
    NtfsPresentAllocation records;
    ClusterMap map;
    EXPECT_EQ(Read(records, map), c.read) << c.what;
    EXPECT_EQ(Why(map, 4000), c.at4000) << c.what;
    EXPECT_EQ(Why(map, 6000), c.at6000) << c.what;
    EXPECT_EQ(Why(map, 3003), c.read ? NotOwn::Overwritten : NotOwn::Unknown) << c.what;
  }
}

}  // namespace
