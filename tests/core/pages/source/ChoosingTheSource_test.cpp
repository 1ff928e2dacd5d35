// Every way the source gets chosen goes through one SourceChoice: a click in the tree, the range
// typed at Next, a loaded scan log and the way back from its pages, a found file system, a disk
// image folder. Each row checks the choice that results and which device, and which sectors of
// it, a scan started then reads. Disk0 and Disk1 are the same fixture disk held in memory, each
// behind its own fake device that logs its reads.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "engine/records/RecordBuilders.h"
#include "engine/records/ScanState.h"
#include "engine/scanlog/ScanLogFormat.h"
#include "engine/scanlog/ScanLogGlobals.h"
#include "engine/scanlog/ScanLogHeader.h"
#include "engine/scanlog/ScanLogWriter.h"
#include "engine/scans/FoundFileSystemChoice.h"
#include "engine/scans/ScanSource.h"
#include "pages/ModeGlobals.h"
#include "pages/source/LoadLogSnapshot.h"
#include "pages/source/SourceNext.h"
#include "platform/FakeDevices.h"
#include "storage/SectorIo.h"
#include "storage/SourceGlobals.h"
#include "storage/VolumeGeometry.h"
#include "tests/core/pages/source/SourceTestUtil.h"

namespace {

using source_test::kMbrDisk;

constexpr const char* kDisk0 = "\\\\.\\PhysicalDrive0";
constexpr const char* kDisk1 = "\\\\.\\PhysicalDrive1";
constexpr const char* kNtfsNode = "Partition - 2 ( NTFS )";  // sectors 75776 to 92160 of the disk

class ChoosingTheSource : public source_test::SourceTest {
 protected:
  void SetUp() override {
    SourceTest::SetUp();
    if (!HaveFixtures()) GTEST_SKIP() << "fixture disks not built (tests/fixtures/build-all.sh)";
    if (m_Disk->bytes.empty()) {
      std::ifstream in(kMbrDisk, std::ios::binary);
      m_Disk->bytes.resize(std::filesystem::file_size(kMbrDisk));
      in.read(reinterpret_cast<char*>(m_Disk->bytes.data()),
              static_cast<std::streamsize>(m_Disk->bytes.size()));
    }
    storage_test::ServeDisk(kDisk0, m_Disk, m_Plans[0]);
    storage_test::ServeDisk(kDisk1, m_Disk, m_Plans[1]);
    m_Tree.SetHooks(&m_Selection);
  }

  void List(int mode) {
    g_ScanState.recoveryMode = mode;
    g_ScanState.partitionStyle = mode == kPartitionDataRecovery ? 1 : 0;
    ASSERT_TRUE(m_Selection.EnumerateSources(mode));
  }
  TreeItem Child(TreeItem parent, const std::string& text) const {
    for (TreeItem c = m_Tree.FirstChild(parent); c != kNoItem; c = m_Tree.NextSibling(c))
      if (m_Tree.Text(c) == text) return c;
    return kNoItem;
  }
  void Click(TreeItem item) { m_Tree.Click(item, FolderTreeModel::ClickPart::Label); }
  void ClickNtfsPartitionOfDisk1() {
    List(kDeletedDataRecovery);
    Click(Child(Child(m_Tree.RootItem(), "Disk1"), kNtfsNode));
  }
  // Disk0 in the partition mode, searched from sector 2048 to 75776 as FAT32.
  void TypeRangeOnDisk0() {
    List(kPartitionDataRecovery);
    Click(Child(m_Tree.RootItem(), "Disk0"));
    ASSERT_EQ(CheckSourceNext({"2048", "75776", 1}), SourceNextStep::PartitionSearch);
  }
  // A log saved on Disk0's first partition.
  static ScanLogHeader LogOfDisk0() {
    ScanLogHeader log;
    log.bytesPerSector = 512;
    log.fileSystemName = u"FAT32";
    log.sourceNodeText = u"Partition - 1 ( FAT32 )";
    log.startSector = 2048;
    log.endSector = 75776;
    return log;
  }

  std::shared_ptr<MemoryDisk> m_Disk = std::make_shared<MemoryDisk>();
  std::shared_ptr<FaultPlan> m_Plans[2] = {std::make_shared<FaultPlan>(),
                                           std::make_shared<FaultPlan>()};
  FolderTreeModel m_Tree;
  source_test::RecordingView m_View;
  FixedDriveCatalogue m_Drives{std::vector<LogicalDrive>{}};
  SourceSelection m_Selection{m_Tree, m_View, m_Drives};
};

TEST_F(ChoosingTheSource, EachWayGivesItsChoiceAndTheSectorsAScanReads) {
  struct Row {
    const char* way;
    std::function<void()> choose;
    // The choice.
    std::string name;
    std::string nodeText;
    bool image;
    int16_t device;  // entry of the device names read
    int64_t start;
    int64_t end;
    FileSystemKind fileSystem;
    std::string held;  // the device name held to its identity
    // The fake disk a scan reads, -1 for the image's files.
    int readDisk;
  };
  const Row rows[] = {
      {"tree click on a partition", [this] { ClickNtfsPartitionOfDisk1(); }, "Disk1", kNtfsNode,
       false, 1, 75776, 92160, FileSystemKind::Ntfs, kDisk1, 1},
      {"range typed at Next", [this] { TypeRangeOnDisk0(); }, "Disk0", "", false, 0, 2048, 75776,
       FileSystemKind::Fat32, kDisk0, 0},
      // The log's volume is read on the disk the tree chose; the log's device number picks none.
      {"Load Log",
       [this] {
         ClickNtfsPartitionOfDisk1();
         ApplyScanLogHeader(LogOfDisk0(), "/tmp/log.kvsl");
       },
       "Disk1", "Partition - 1 ( FAT32 )", false, 1, 2048, 75776, FileSystemKind::Fat32, kDisk1, 1},
      {"back from Load Log's pages",
       [this] {
         ClickNtfsPartitionOfDisk1();
         const SourceSnapshot before = TakeSourceSnapshot();
         ApplyScanLogHeader(LogOfDisk0(), "/tmp/log.kvsl");
         RestoreSourceSnapshot(before);
       },
       "Disk1", kNtfsNode, false, 1, 75776, 92160, FileSystemKind::Ntfs, kDisk1, 1},
      // A FAT16 file system found in the range: its kind becomes the source's, the range stays.
      {"found file system",
       [this] {
         TypeRangeOnDisk0();
         PartitionRecord found;
         found.startSector = 2048;
         found.endSector = 10240;
         found.clusterSize = 4;
         found.clusterBase = 2600;
         found.fat1Start = 2049;
         found.fat2Start = 2300;
         AddPartitionRecord(g_ScanState.partitionList, found, u"FAT16");
         ASSERT_EQ(TakeFoundFileSystem(1), 1);
       },
       "Disk0", "", false, 0, 2048, 75776, FileSystemKind::Fat16, kDisk0, 0},
      // The image takes the first free entry after the two disks; its pieces are read.
      {"image folder",
       [this] {
         List(kDeletedDataRecovery);
         const TreeItem image = m_Selection.AddImageFolder(MakeImageFolder("image", kMbrDisk, 0));
         ASSERT_NE(image, kNoItem);
         Click(Child(image, kNtfsNode));
       },
       "Disk2", kNtfsNode, true, 2, 75776, 92160, FileSystemKind::Ntfs, "", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.way);
    TearDown();
    SetUp();
    row.choose();
    const SourceChoice chosen = CurrentSourceChoice();
    EXPECT_EQ(chosen.name, row.name);
    EXPECT_EQ(chosen.nodeText, row.nodeText);
    EXPECT_EQ(chosen.image, row.image);
    EXPECT_EQ(chosen.device, row.device);
    EXPECT_EQ(chosen.firstEntry, kDisk0);
    EXPECT_EQ(chosen.bytesPerSector, 512);
    EXPECT_EQ(chosen.startSector, row.start);
    EXPECT_EQ(chosen.endSector, row.end);
    EXPECT_EQ(chosen.fileSystem, row.fileSystem);
    EXPECT_EQ(chosen.deviceName, row.held);
    EXPECT_EQ(chosen.identity.has_value(), !row.held.empty());

    // A scan started now reads its first sector from the chosen disk, at the chosen sector.
    const ScanSource source = TakeScanSource();
    for (const auto& plan : m_Plans) plan->calls.clear();
    std::vector<std::byte> sector(source.sectorBytes);
    ASSERT_EQ(ReadSectors(source.device, source.startSector, 1, sector), 1);
    const auto at = m_Disk->bytes.begin() + row.start * 512;
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), at, at + 512));
    for (int d = 0; d < 2; ++d) {
      const std::vector<FaultPlan::Call>& calls = m_Plans[d]->calls;
      if (d != row.readDisk) {
        EXPECT_TRUE(calls.empty()) << "Disk" << d << " was read";
        continue;
      }
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].offset, static_cast<uint64_t>(row.start) * 512);
    }
  }
}

// A log saved on the FAT32 volume of the user's disk while it was Disk1. Then another disk of the
// same model came in as Disk1 and the user's disk is Disk2. Load Log reads only the disk the user
// clicks, by either of its rows, and takes the log only when that disk holds the log's volume.
TEST_F(ChoosingTheSource, NextReadsTheDriveClickedWhateverItsLabelSays) {
  // A volume labelled "Disk1" is listed as "Disk1 (E:)". Its row reads like a disk's, but the click
  // chose drive E, and Next goes on with drive E: the row's text is not read back.
  auto volume = std::make_shared<MemoryDisk>();
  volume->bytes.assign(m_Disk->bytes.begin() + 2048 * 512, m_Disk->bytes.begin() + 75776 * 512);
  storage_test::ServeDisk("\\\\.\\E:", volume, m_Plans[0]);
  FixedDriveCatalogue drives{{LogicalDrive{'E', "Disk1", "FAT32", volume->bytes.size(), 0}}};
  FolderTreeModel tree;
  SourceSelection selection{tree, m_View, drives};
  tree.SetHooks(&selection);
  g_ScanState.recoveryMode = kDeletedDataRecovery;
  g_ScanState.partitionStyle = 0;
  selection.EnumerateSources(kDeletedDataRecovery);
  TreeItem drive = kNoItem;
  for (TreeItem c = tree.FirstChild(tree.LogicalDrivesItem()); c != kNoItem;
       c = tree.NextSibling(c))
    if (tree.Text(c) == "Disk1 (E:)") drive = c;
  ASSERT_NE(drive, kNoItem);
  tree.Click(drive, FolderTreeModel::ClickPart::Label);
  EXPECT_EQ(CheckSourceNext({}), SourceNextStep::Analysis) << m_Prompts.notices.size();
  EXPECT_TRUE(m_Prompts.notices.empty());
  EXPECT_EQ(CurrentDevicePath(), "\\\\.\\E:");
  EXPECT_EQ(g_FileSystemName, FileSystemKind::Fat32);
  EXPECT_EQ(g_SourceStartSector, 0);
}

TEST_F(ChoosingTheSource, LoadLogReadsOnlyTheChosenDiskAndOnlyWhenItHoldsTheLogsVolume) {
  constexpr const char* kDisk2 = "\\\\.\\PhysicalDrive2";
  constexpr const char* kFat32Node = "Partition - 1 ( FAT32 )";
  List(kDeletedDataRecovery);
  Click(Child(Child(m_Tree.RootItem(), "Disk1"), kFat32Node));
  ASSERT_EQ(DetectVolumeGeometry(), 1);
  const std::string log = m_Dir.path() + "/user.kvsl";
  ASSERT_EQ(SaveScanLog(log, ScanLogStyle::Results, CurrentSourceChoice()), 1);

  // Disk1 now: the same disk with its FAT32 volume formatted again with other reserved sectors;
  // Disk0: a disk with nothing at the log's sector.
  auto other = std::make_shared<MemoryDisk>();
  other->bytes = m_Disk->bytes;
  for (const size_t boot : {2048, 2048 + 6})  // the boot sector and its backup
    other->bytes[boot * 512 + 14] = std::byte{40};
  auto blank = std::make_shared<MemoryDisk>();
  blank->bytes.assign(m_Disk->bytes.size(), std::byte{0});
  std::shared_ptr<FaultPlan> plans[3] = {
      std::make_shared<FaultPlan>(), std::make_shared<FaultPlan>(), std::make_shared<FaultPlan>()};
  struct Row {
    const char* disk;
    const char* node;  // the row clicked below the disk, or none for the disk's own row
    int loads;
    int readDisk;  // the disk the loaded log's scan reads, -1 for none
  } const rows[] = {
      {"Disk2", kFat32Node, 1, 2}, {"Disk2", nullptr, 1, 2},  {"Disk1", kFat32Node, 0, -1},
      {"Disk1", nullptr, 0, -1},   {"Disk0", nullptr, 0, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.disk) + (row.node ? " partition row" : " disk row"));
    ResetProgramState();
    storage_test::ServeDisk(kDisk0, blank, plans[0]);
    storage_test::ServeDisk(kDisk1, other, plans[1]);
    storage_test::ServeDisk(kDisk2, m_Disk, plans[2]);
    List(kDeletedDataRecovery);
    const TreeItem disk = Child(m_Tree.RootItem(), row.disk);
    Click(row.node ? Child(disk, row.node) : disk);
    const SourceChoice chosen = CurrentSourceChoice();
    m_Prompts.notices.clear();
    g_LogLoaded = 1;
    EXPECT_EQ(LoadScanLogHeader(log), row.loads);
    if (row.loads == 0) {
      EXPECT_EQ(m_Prompts.notices, std::vector<std::string>{std::string(kLogWrongDeviceText)});
      EXPECT_EQ(g_LogLoaded.load(), 0);
      EXPECT_EQ(CurrentSourceChoice().startSector, chosen.startSector);
      EXPECT_EQ(CurrentSourceChoice().fileSystem, chosen.fileSystem);
      continue;
    }
    EXPECT_TRUE(m_Prompts.notices.empty());
    EXPECT_EQ(CurrentDevicePath(), kDisk2);
    EXPECT_EQ(g_SourceStartSector, 2048);
    EXPECT_EQ(g_FileSystemName, FileSystemKind::Fat32);
    const ScanSource source = TakeScanSource();
    for (const auto& plan : plans) plan->calls.clear();
    std::vector<std::byte> sector(source.sectorBytes);
    ASSERT_EQ(ReadSectors(source.device, source.startSector, 1, sector), 1);
    for (int d = 0; d < 3; ++d)
      EXPECT_EQ(plans[d]->calls.empty(), d != row.readDisk) << "Disk" << d;
  }
}

}  // namespace
