// Next on the source page without a window: each refusal on the state that causes it, in the
// order the checks are made, and the page each mode hands over to.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "engine/records/ScanState.h"
#include "pages/ModeGlobals.h"
#include "pages/source/SourceNames.h"
#include "pages/source/SourceNext.h"
#include "platform/DeviceNamespace.h"
#include "platform/FakeDevices.h"
#include "storage/SourceChoice.h"
#include "storage/SourceGlobals.h"
#include "storage/VolumeGeometry.h"
#include "tests/core/pages/source/SourceTestUtil.h"

namespace {

SourceAccess Opens() {
  return {};
}
SourceAccess NeverOpens() {
  return {.outcome = SourceAccess::Outcome::NotOpened};
}
GeometryDetection Detects() {
  return {};
}
GeometryDetection NeverDetects() {
  return {.fault = GeometryFault::NoBootSignature, .sector = 2048};
}

class SourceNextTest : public source_test::SourceTest {
 protected:
  void Mode(int32_t mode) {
    ApplyModeButton(*ValuesOfModeButton(mode == kDeletedDataRecovery     ? kIdDeletedButton
                                        : mode == kPartitionDataRecovery ? kIdPartitionButton
                                                                         : kIdCreateImageButton));
  }
  // A partition of a disk chosen in the tree, as the click describes it.
  static void ChoosePartition(FileSystemKind kind, int64_t start, int64_t end, int disk = 0) {
    SourceChoice choice;
    choice.kind = ChosenSource::Disk;
    choice.name = "Disk" + std::to_string(disk);
    choice.device = static_cast<int16_t>(disk);
    choice.firstEntry = DiskDevicePath(0);
    choice.driveLetter = 0;
    choice.fileSystem = kind;
    choice.startSector = start;
    choice.endSector = end;
    ApplySourceChoice(choice);
  }
  // A click on a row that chooses nothing: a group node, a note, or a name no click makes.
  static void ChooseNothingNamed(const std::string& name) {
    ChangeSourceChoice([&name](SourceChoice& source) {
      source.kind = ChosenSource::None;
      source.name = name;
    });
  }
  std::string Told() const { return m_Prompts.notices.empty() ? "" : m_Prompts.notices.back(); }
};

TEST_F(SourceNextTest, NamesThatAreNoSourceAreRefusedFirst) {
  Mode(kDeletedDataRecovery);
  struct Case {
    std::string name;
    bool listedAgain;  // the sources were listed again since the last click chose a row
    std::string_view told;
  } const cases[] = {
      {"", false, kSelectLogicalDriveText},
      {"", true, kListedAgainText},
      {"Logical Drives", false, kSelectLogicalDriveText},
      {"Physical Disks", false, kSelectPhysicalDiskText},
      {"Physical Disks", true, kSelectPhysicalDiskText},
      {"Virtual Disks", false, kSelectPhysicalDiskText},
      {"Disk Image", false, kSelectDiskImageText},
      {"Disk99", false, kSelectPhysicalDiskText},
      {"Disk3", false, kSelectPhysicalDiskText},
      {"Data (E:)", false, kSelectLogicalDriveText},
      {"Stray text", false, kSelectLogicalDriveText},
  };
  for (const Case& c : cases) {
    // Even a valid range and file system left by an earlier choice do not let them through.
    ChoosePartition(FileSystemKind::Ntfs, 2048, 4096);
    ChooseNothingNamed(c.name);
    g_ListedAgainSinceChoice = c.listedAgain;
    g_BadSectorChoice = 3;
    EXPECT_EQ(CheckSourceNext({}, Opens, Detects), SourceNextStep::Refused) << c.name;
    EXPECT_EQ(Told(), c.told) << c.name;
    EXPECT_EQ(g_BadSectorChoice.load(), 0);
  }
}

TEST_F(SourceNextTest, VolumeModesCheckTypeRangeDeviceAndBootSectorInThatOrder) {
  Mode(kDeletedDataRecovery);
  struct Case {
    FileSystemKind kind;
    int64_t start, end;
    SourceAccess (*opens)();
    GeometryDetection (*detects)();
    std::string told;  // empty: the analysis page runs
  } const cases[] = {
      {FileSystemKind::Unknown, 63, 1000, NeverOpens, NeverDetects,
       std::string(kSelectPartitionTypeText)},
      {FileSystemKind::Fat12, 63, 1000, NeverOpens, NeverDetects,
       std::string(kSelectPartitionTypeText)},
      {FileSystemKind::Ntfs, 1000, 1000, NeverOpens, NeverDetects, std::string(kEndAfterStartText)},
      {FileSystemKind::Fat32, 2048, 4096, NeverOpens, NeverDetects,
       std::string(kCannotOpenSourceText)},
      {FileSystemKind::Fat16, 2048, 4096, Opens, NeverDetects,
       "Unable to read the file system of the selected partition.\n"
       "There is no boot sector signature at sector 2048."},
      {FileSystemKind::Ntfs, 2048, 4096, Opens, Detects, ""},
  };
  for (const Case& c : cases) {
    m_Prompts.notices.clear();
    ChoosePartition(c.kind, c.start, c.end);
    g_PartitionMode = 1;
    const SourceNextStep step = CheckSourceNext({}, c.opens, c.detects);
    if (c.told.empty()) {
      EXPECT_EQ(step, SourceNextStep::Analysis);
      EXPECT_TRUE(m_Prompts.notices.empty());
      EXPECT_EQ(g_PartitionMode.load(), 0);
      EXPECT_EQ(g_PartitionPass.load(), 0);
    } else {
      EXPECT_EQ(step, SourceNextStep::Refused) << c.told;
      EXPECT_EQ(m_Prompts.notices, std::vector<std::string>{c.told});
    }
  }
}

// What the fake detection below answers.
GeometryDetection g_Detection;
GeometryDetection DetectsAsTold() {
  return g_Detection;
}

// The boot sector's fault is said on its own line under the page's sentence, in words that name
// the sector and the value at fault.
TEST_F(SourceNextTest, AVolumeThatCannotBeReadIsToldWhy) {
  Mode(kDeletedDataRecovery);
  using F = GeometryFault;
  struct Case {
    GeometryDetection detection;
    const char* cause;
  } const cases[] = {
      {{.fault = F::FileSystemNotRead},
       "The program reads the layout of FAT16, FAT32 and NTFS volumes only."},
      {{.fault = F::SectorSizeNotRead, .value = 520},
       "The disk's sector size (520) is not one the program reads."},
      {{.fault = F::StartOutOfRange, .value = 140737488355328},
       "The volume's start sector 140737488355328 lies beyond what the program can read."},
      {{.fault = F::NoBootSignature, .sector = 63},
       "There is no boot sector signature at sector 63."},
      {{.fault = F::NoBootSignature, .sector = 2048, .otherSector = 2054},
       "There is no boot sector signature at sector 2048, nor at its backup at sector 2054."},
      {{.fault = F::ClusterSizeNotPowerOfTwo, .sector = 2048, .value = 3},
       "The sectors per cluster value 3 in the boot sector at sector 2048 is not a power of two."},
      {{.fault = F::NoReservedSectors, .sector = 63},
       "The boot sector at sector 63 gives 0 reserved sectors."},
      {{.fault = F::NoFatSize, .sector = 63},
       "The boot sector at sector 63 gives a FAT size of 0 sectors."},
      {{.fault = F::SectorSizeDiffers, .sector = 63, .value = 4096, .expected = 512},
       "The sector size of the boot sector at sector 63 (4096) is not the disk's (512)."},
      {{.fault = F::NoFatMediaByte, .sector = 264},
       "The second FAT, at sector 264, does not begin with a media byte."},
      {{.fault = F::PositionBeyondFields, .value = 4294967297},
       "The volume reaches sector 4294967297, beyond sector 4294967295, the last the program's "
       "volume fields hold."},
      {{.fault = F::FileRecordSizeImplausible, .sector = 8191, .value = 2},
       "The FILE record size value 2 in the boot sector at sector 8191 is not one the program "
       "reads."},
      {{.fault = F::NoMftRecord, .sector = 2048, .value = 100},
       "The $MFT named by the boot sector at sector 2048 (cluster 100) holds no FILE record, and "
       "neither does its mirror."},
      {{.fault = F::IndexRecordTooLarge, .sector = 2048, .value = 1073741824},
       "The index record size value 1073741824 in the boot sector at sector 2048 is too large."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    m_Prompts.notices.clear();
    ChoosePartition(FileSystemKind::Ntfs, 2048, 8192);
    g_Detection = c.detection;
    EXPECT_EQ(CheckSourceNext({}, Opens, DetectsAsTold), SourceNextStep::Refused);
    EXPECT_EQ(m_Prompts.notices, std::vector<std::string>{
                                     "Unable to read the file system of the selected partition.\n" +
                                     std::string(c.cause)});
  }
}

TEST_F(SourceNextTest, TheRealChecksRefuseAMissingDiskAndAVolumeWithoutBootSector) {
  if (!HaveFixtures()) GTEST_SKIP() << "fixture disks not built (tests/fixtures/build-all.sh)";
  Mode(kDeletedDataRecovery);
  // Disk 3 has no device behind it.
  ChoosePartition(FileSystemKind::Ntfs, 75776, 92160, 3);
  EXPECT_EQ(CheckSourceNext({}), SourceNextStep::Refused);
  EXPECT_EQ(Told(), std::string(kCannotOpenSourceText) + "\nNo disk has that name now.");
  // Disk 0 is the fixture; its NTFS partition reads, a range that holds no NTFS boot sector not.
  MapDeviceToFile("\\\\.\\PhysicalDrive0", source_test::kMbrDisk);
  ChoosePartition(FileSystemKind::Ntfs, 75776, 92160);
  EXPECT_EQ(CheckSourceNext({}), SourceNextStep::Analysis);
  ChoosePartition(FileSystemKind::Ntfs, 2048, 75776);  // the FAT32 partition
  EXPECT_EQ(CheckSourceNext({}), SourceNextStep::Refused);
  // Its boot sector fails the first NTFS field read; that it is a FAT32 one is what helps.
  EXPECT_EQ(Told(),
            "Unable to read the file system of the selected partition.\nThe boot sector at sector "
            "2048 is that of a FAT32 volume, not of the file system chosen.");
  EXPECT_EQ(DevicePathAt(0), "\\\\.\\PhysicalDrive0");
  EXPECT_EQ(g_CurrentDevice, 0);
}

// Next reads the first sector of the choice on a thread of its own and says what became of it:
// a disk that opens but whose read fails is not one that cannot be opened, and one whose read
// does not come back is said to not answer, without the page waiting on it.
TEST_F(SourceNextTest, NextSaysWhatBecameOfTheFirstSectorRead) {
  Mode(kPartitionDataRecovery);
  auto disk = std::make_shared<MemoryDisk>();
  disk->bytes.assign(8192 * 512, std::byte{0});
  auto failing = std::make_shared<FaultPlan>();
  failing->badSectors = {2048};
  auto stall = std::make_shared<Stall>();
  struct Case {
    const char* what;
    DeviceFactory device;  // none: the name names no disk
    std::string told;      // empty: the search runs
  } const cases[] = {
      {"reads", [disk](DeviceAccess) { return std::make_unique<MemoryDevice>(disk); }, ""},
      {"names no disk", nullptr,
       std::string(kCannotOpenSourceText) + "\nNo disk has that name now."},
      {"does not open",
       [](DeviceAccess) -> std::unique_ptr<RawDevice> {
         errno = EIO;
         return nullptr;
       },
       std::string(kCannotOpenSourceText)},
      {"opens but its read fails",
       [disk, failing](DeviceAccess) {
         return std::make_unique<FaultyDevice>(std::make_unique<MemoryDevice>(disk), failing);
       },
       std::string(kCannotReadSourceText) +
           "\nIt opened, but reading sector 2048 failed: Input/output error."},
      {"does not answer",
       [disk, stall](DeviceAccess) {
         return std::make_unique<StalledDevice>(std::make_unique<MemoryDevice>(disk), stall);
       },
       std::string(kSourceNotAnsweringText) +
           "\nReading sector 2048 did not come back within 2 seconds: the storage behind it may "
           "have stopped responding."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearDeviceMappings();
    if (c.device) MapDeviceToFactory("\\\\.\\PhysicalDrive0", c.device);
    m_Prompts.notices.clear();
    ChoosePartition(FileSystemKind::Ntfs, 2048, 4096);
    const SourceNextStep step = CheckSourceNext({"2048", "4096", 2}, TrySourceRead, NeverDetects);
    if (c.told.empty()) {
      EXPECT_EQ(step, SourceNextStep::PartitionSearch);
      EXPECT_TRUE(m_Prompts.notices.empty()) << testing::PrintToString(m_Prompts.notices);
    } else {
      EXPECT_EQ(step, SourceNextStep::Refused);
      EXPECT_EQ(m_Prompts.notices, std::vector<std::string>{c.told});
    }
  }
  // The read that did not answer was the one asked, and it waits still until the storage
  // answers.
  {
    std::lock_guard lock(stall->mutex);
    EXPECT_EQ(stall->reads, 1);
  }
  stall->Release();
}

TEST_F(SourceNextTest, RangeModesReadTheEditsAndTheCombo) {
  struct Case {
    int32_t mode;
    SourceRangeInput range;
    std::string_view told;  // empty: the step runs
    SourceNextStep step;
  } const cases[] = {
      {kPartitionDataRecovery, {"abc", "100", 2}, kStartNotValidText, SourceNextStep::Refused},
      {kPartitionDataRecovery, {"-5", "100", 2}, kStartNotValidText, SourceNextStep::Refused},
      {kPartitionDataRecovery, {"", "100", 2}, kStartNotValidText, SourceNextStep::Refused},
      {kPartitionDataRecovery, {"10", "1e3", 2}, kEndNotValidText, SourceNextStep::Refused},
      {kPartitionDataRecovery,
       {"10", "999999999999999999999", 2},
       kEndNotValidText,
       SourceNextStep::Refused},
      {kPartitionDataRecovery, {"100", "100", 2}, kRangeEndAfterStartText, SourceNextStep::Refused},
      {kPartitionDataRecovery, {"100", "200", 3}, kRangePartitionTypeText, SourceNextStep::Refused},
      {kPartitionDataRecovery, {" 100 ", "200", 0}, "", SourceNextStep::PartitionSearch},
      {kCreateDiskImage, {"0", "200", 3}, "", SourceNextStep::Imaging},
  };
  for (const Case& c : cases) {
    Mode(c.mode);
    m_Prompts.notices.clear();
    ChoosePartition(FileSystemKind::Ntfs, 1, 2);
    EXPECT_EQ(CheckSourceNext(c.range, Opens, NeverDetects), c.step) << c.range.start;
    if (c.told.empty())
      EXPECT_TRUE(m_Prompts.notices.empty()) << c.range.start;
    else
      EXPECT_EQ(m_Prompts.notices, std::vector<std::string>{std::string(c.told)});
    EXPECT_EQ(g_PartitionMode.load(), 1);
  }
  // The combo's choice becomes the file system; UNKNOWN in imaging keeps the one there was.
  EXPECT_EQ(g_FileSystemName, FileSystemKind::Ntfs);
  Mode(kPartitionDataRecovery);
  CheckSourceNext({"100", "200", 0}, Opens, NeverDetects);
  EXPECT_EQ(g_FileSystemName, FileSystemKind::Fat16);
  CheckSourceNext({"100", "200", 1}, Opens, NeverDetects);
  EXPECT_EQ(g_FileSystemName, FileSystemKind::Fat32);
  // A device that cannot be opened is said before the search starts.
  m_Prompts.notices.clear();
  EXPECT_EQ(CheckSourceNext({"100", "200", 1}, NeverOpens, NeverDetects), SourceNextStep::Refused);
  EXPECT_EQ(Told(), kCannotOpenSourceText);
}

TEST_F(SourceNextTest, ImagingRangesAreSixtyFourBit) {
  // The scan modes take 32-bit volume starts only (VolumeLimit_test); an image is copied in 64.
  Mode(kCreateDiskImage);
  ChoosePartition(FileSystemKind::Ntfs, 1, 2);
  EXPECT_EQ(CheckSourceNext({"5000000000", "8589934592", 2}, Opens, NeverDetects),
            SourceNextStep::Imaging);
  EXPECT_EQ(g_SourceStartSector, 5000000000);
  EXPECT_EQ(g_SourceEndSector, 8589934592);
  EXPECT_EQ(ParseSectorNumber(std::to_string(kMaxSourceSector)), kMaxSourceSector);
  EXPECT_EQ(ParseSectorNumber(std::to_string(kMaxSourceSector + 1)), std::nullopt);
}

}  // namespace
