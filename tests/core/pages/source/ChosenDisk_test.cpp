// The disk chosen is the disk read and written: on a made-up machine whose disks change between
// the choice and the open (a disk unplugged, another one taking its name), a scan's read, the
// Next check and the image worker refuse with one notice and touch no byte of the disk that took
// the name; the same for the imaging target. A disk the user may not open is listed as such and
// Next says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/records/ScanState.h"
#include "engine/scans/ScanSelect.h"
#include "engine/worker/ScanJob.h"
#include "pages/ModeGlobals.h"
#include "pages/analysis/AnalysisFlow.h"
#include "pages/analysis/AnalysisTexts.h"
#include "pages/imaging/ImagingTargets.h"
#include "pages/source/SourceNames.h"
#include "pages/source/SourceNext.h"
#include "platform/ProcessRights.h"
#include "saving/imaging/DiskImageWorker.h"
#include "saving/imaging/ImageGlobals.h"
#include "storage/SectorIo.h"
#include "platform/FakeDevices.h"
#include "storage/SourceGlobals.h"
#include "storage/VolumeGeometry.h"
#include "tests/core/pages/source/SourceTestUtil.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kDiskSectors = 2048;

class QuietObserver final : public ScanObserver {
 public:
  void OnProgress(const ScanProgress&) override {}
  void OnDetailText(std::string_view) override {}
  void OnBar(int) override {}
  void OnSwitchToFormattedScan() override { ++switchesToFormatted; }
  int switchesToFormatted = 0;
};

class ChosenDiskTest : public source_test::SourceTest {
 protected:
  void SetUp() override {
    SourceTest::SetUp();
    fs::create_directories(m_Dir.path() + "/sys/block");
    fs::create_directories(m_Dir.path() + "/dev");
    m_Tree.SetHooks(&m_Selection);
  }
  void TearDown() override {
    OverrideRunsAsAdministrator(std::nullopt);
    ResetSourceNames();
    ResetDeviceHandleCache();
    SourceTest::TearDown();
  }
  // A whole disk of the made-up machine: its sysfs folder and its node, every byte `fill`.
  void Plug(const std::string& name, char fill) {
    const std::string sys = m_Dir.path() + "/sys/block/" + name;
    fs::create_directories(sys + "/device");
    std::ofstream(sys + "/size") << kDiskSectors << "\n";
    std::ofstream(sys + "/device/model") << "Disk " << fill << "\n";
    std::ofstream(Node(name), std::ios::binary) << std::string(kDiskSectors * 512, fill);
  }
  void Unplug(const std::string& name) { fs::remove_all(m_Dir.path() + "/sys/block/" + name); }
  std::string Node(const std::string& name) const { return m_Dir.path() + "/dev/" + name; }
  static bool AllBytes(const std::string& path, char fill) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return bytes.size() == kDiskSectors * 512 && bytes.find_first_not_of(fill) == std::string::npos;
  }
  TreeItem Child(TreeItem parent, const std::string& text) const {
    for (TreeItem c = m_Tree.FirstChild(parent); c != kNoItem; c = m_Tree.NextSibling(c))
      if (m_Tree.Text(c) == text) return c;
    return kNoItem;
  }
  void Click(TreeItem item) { m_Tree.Click(item, FolderTreeModel::ClickPart::Label); }
  void Mode(int button) { ApplyModeButton(*ValuesOfModeButton(button)); }
  DiskImageResult Image() {
    ScanControl control;
    QuietObserver observer;
    ScanJob job{control, observer, ProgressThrottle(ProgressThrottle::kImagePeriod)};
    return DiskImageThread(job);
  }
  int Count(std::string_view text) const {
    return static_cast<int>(std::count(m_Prompts.notices.begin(), m_Prompts.notices.end(), text));
  }

  FolderTreeModel m_Tree;
  source_test::RecordingView m_View;
  FixedDriveCatalogue m_Drives{{}};
  SourceSelection m_Selection{m_Tree, m_View, m_Drives};
};

TEST_F(ChosenDiskTest, ASourceWhoseNameNowNamesAnotherDiskIsRefusedUnread) {
  Plug("sda", 'A');
  Plug("sdb", 'B');
  Mode(kIdDeletedButton);
  ASSERT_TRUE(m_Selection.EnumerateSources(kDeletedDataRecovery));
  Click(Child(m_Tree.RootItem(), "Disk1"));
  ASSERT_EQ(g_SourceName, "Disk1");
  // The disk chosen reads as itself.
  std::vector<std::byte> sector(512);
  ASSERT_EQ(ReadSectors("\\\\.\\PhysicalDrive1", 0, 1, sector), 1);
  EXPECT_EQ(sector[0], std::byte{'B'});

  // sdb is unplugged and sdc plugged in: sdc takes the slot sdb left, "Disk1" is now sdc.
  Unplug("sdb");
  Plug("sdc", 'C');
  ResetDeviceHandleCache();
  EXPECT_EQ(CheckSourceNext({}), SourceNextStep::Refused);
  EXPECT_EQ(m_Prompts.notices, std::vector<std::string>{std::string(kChosenDiskChangedText)});

  // A worker's reads get zeros and one notice, however many runs it reads.
  m_Prompts.notices.clear();
  for (int i = 0; i < 3; ++i) {
    std::fill(sector.begin(), sector.end(), std::byte{0x55});
    EXPECT_EQ(ReadSectors("\\\\.\\PhysicalDrive1", i, 1, sector), 0);
    EXPECT_EQ(std::count(sector.begin(), sector.end(), std::byte{0}), 512);
  }
  EXPECT_EQ(Count(kChosenDiskChangedText), 1);

  // Imaging it into a folder says so and creates nothing.
  m_Prompts.notices.clear();
  g_CurrentDevice = 1;
  g_SourceStartSector = 0;
  g_SourceEndSector = 64;
  g_ImageToDisk = 0;
  g_ImagePath = m_Dir.path() + "/out/DiskImage.dmg";
  fs::create_directories(m_Dir.path() + "/out");
  const DiskImageResult r = Image();
  EXPECT_FALSE(r.success);
  EXPECT_EQ(m_Prompts.notices, std::vector<std::string>{std::string(kChosenDiskChangedText)});
  EXPECT_TRUE(fs::is_empty(m_Dir.path() + "/out"));
  EXPECT_TRUE(AllBytes(Node("sdc"), 'C'));

  // Chosen again from a new listing, the disk under the name is read.
  ASSERT_TRUE(m_Selection.EnumerateSources(kDeletedDataRecovery));
  Click(Child(m_Tree.RootItem(), "Disk1"));
  ASSERT_EQ(ReadSectors("\\\\.\\PhysicalDrive1", 0, 1, sector), 1);
  EXPECT_EQ(sector[0], std::byte{'C'});
}

TEST_F(ChosenDiskTest, AnImagingTargetWhoseNameNowNamesAnotherDiskIsNeverWritten) {
  Plug("sda", 'A');
  Plug("sdb", 'B');
  Mode(kIdCreateImageButton);
  ASSERT_TRUE(m_Selection.EnumerateSources(kCreateDiskImage));
  Click(Child(m_Tree.RootItem(), "Disk0"));
  ASSERT_EQ(CheckSourceNext({"0", "64", 3}), SourceNextStep::Imaging);
  const TargetDiskList targets = ImagingTargetDisks(nullptr);
  ASSERT_EQ(targets.disks.size(), 1u);
  EXPECT_EQ(targets.disks[0].name, "Disk1");
  EXPECT_EQ(targets.disks[0].node, Node("sdb"));
  ChooseImagingTarget(targets.disks[0]);

  // sdb is unplugged and sdc plugged in (sdaa too, which sorts after them): "Disk1" is now sdc.
  Plug("sdaa", 'D');
  Unplug("sdb");
  Plug("sdc", 'C');
  const DiskImageResult r = Image();
  EXPECT_FALSE(r.success);
  EXPECT_EQ(m_Prompts.notices, std::vector<std::string>{std::string(kChosenDiskChangedText)});
  EXPECT_TRUE(AllBytes(Node("sdc"), 'C'));
  EXPECT_TRUE(AllBytes(Node("sdb"), 'B'));
  EXPECT_TRUE(AllBytes(Node("sdaa"), 'D'));

  // The sector writer refuses it too, block by block.
  std::vector<std::byte> data(512, std::byte{0x11});
  EXPECT_EQ(WriteSectors("\\\\.\\PhysicalDrive1", 0, 1, data), 0);
  EXPECT_TRUE(AllBytes(Node("sdc"), 'C'));
}

TEST_F(ChosenDiskTest, ADiskRefusedForLackOfRightsSaysSoOnceAndAtNext) {
  OverrideRunsAsAdministrator(false);
  Plug("sda", 'A');
  MapDeviceToFactory("\\\\.\\PhysicalDrive0", [](DeviceAccess) -> std::unique_ptr<RawDevice> {
    errno = EACCES;
    return nullptr;
  });
  Mode(kIdDeletedButton);
  ASSERT_TRUE(m_Selection.EnumerateSources(kDeletedDataRecovery));
  // Listed with its size, and with the reason instead of looking like a disk without partitions.
  const TreeItem disk = Child(m_Tree.RootItem(), "Disk0");
  ASSERT_NE(disk, kNoItem);
  ASSERT_NE(Child(disk, std::string(kNeedsRightsNodeText)), kNoItem);
  m_Selection.TellDisksRefusedForRights();
  m_Selection.TellDisksRefusedForRights();
  EXPECT_EQ(m_Prompts.notices, std::vector<std::string>{std::string(kNeedsRightsText)});
  Click(disk);
  EXPECT_EQ(CheckSourceNext({}), SourceNextStep::Refused);
  EXPECT_EQ(m_Prompts.notices.back(), kNeedsRightsText);
  // The reason's node chooses nothing.
  Click(Child(disk, std::string(kNeedsRightsNodeText)));
  EXPECT_EQ(CheckSourceNext({}), SourceNextStep::Refused);
  EXPECT_EQ(m_Prompts.notices.back(), kSelectPhysicalDiskText);
}

// What the kernel tells about the medium, not only the node's number and size, tells the disk
// chosen from a newcomer under the same name: each swap below keeps the node (same device
// number, same size) and is refused with one notice, no byte of the newcomer read.
TEST_F(ChosenDiskTest, AMediumSwappedUnderTheSameNodeIsRefusedUnread) {
  struct Swap {
    const char* what;
    std::string disk;                                   // the node's kernel name
    std::vector<std::pair<std::string, std::string>> before, after;  // sysfs files under it
    bool newBackingFileAtSamePath = false;
  };
  const std::vector<Swap> swaps = {
      {"a loop device attached to a file at another path", "loop0",
       {{"loop/backing_file", "/images/a.img"}},
       {{"loop/backing_file", "/images/b.img"}}},
      {"a loop device attached again to a new file moved to the same path", "loop0",
       {{"loop/backing_file", "/images/a.img"}},
       {},
       true},
      {"a disk of the same size with another serial number", "sda",
       {{"device/serial", "S-1001"}},
       {{"device/serial", "S-2002"}}},
      {"a disk of the same size with another WWID", "sda",
       {{"device/wwid", "naa.5000c500aaaa0001"}},
       {{"device/wwid", "naa.5000c500bbbb0002"}}},
      {"a disk of the same size with a new disk sequence number", "sda",
       {{"diskseq", "17"}},
       {{"diskseq", "18"}}},
  };
  const auto write = [&](const std::string& file, const std::string& text) {
    fs::create_directories(fs::path(m_Dir.path() + file).parent_path());
    std::ofstream(m_Dir.path() + file, std::ios::binary) << text << "\n";
  };
  for (const Swap& swap : swaps) {
    SCOPED_TRACE(swap.what);
    fs::remove_all(m_Dir.path() + "/sys/block");
    fs::remove_all(m_Dir.path() + "/images");
    fs::create_directories(m_Dir.path() + "/sys/block");
    m_Prompts.notices.clear();
    Plug(swap.disk, 'A');
    write("/images/a.img", "A");
    for (const auto& [file, text] : swap.before) write("/sys/block/" + swap.disk + "/" + file, text);
    Mode(kIdDeletedButton);
    ASSERT_TRUE(m_Selection.EnumerateSources(kDeletedDataRecovery));
    Click(Child(m_Tree.RootItem(), "Disk0"));
    ASSERT_EQ(g_SourceName, "Disk0");
    std::vector<std::byte> sector(512);
    ASSERT_EQ(ReadSectors("\\\\.\\PhysicalDrive0", 0, 1, sector), 1);
    EXPECT_EQ(sector[0], std::byte{'A'});

    // The newcomer: the same node, rewritten in place, of the same size.
    for (const auto& [file, text] : swap.after) write("/sys/block/" + swap.disk + "/" + file, text);
    if (swap.newBackingFileAtSamePath) {
      write("/images/new.img", "B");
      fs::rename(m_Dir.path() + "/images/new.img", m_Dir.path() + "/images/a.img");
    } else {
      write("/images/b.img", "B");
    }
    std::ofstream(Node(swap.disk), std::ios::binary | std::ios::in | std::ios::out)
        << std::string(kDiskSectors * 512, 'B');
    ResetDeviceHandleCache();

    DeviceOpenError error = DeviceOpenError::None;
    EXPECT_FALSE(OpenDevice("\\\\.\\PhysicalDrive0", DeviceAccess::Read, &error));
    EXPECT_EQ(error, DeviceOpenError::Changed);
    std::fill(sector.begin(), sector.end(), std::byte{0x55});
    EXPECT_EQ(ReadSectors("\\\\.\\PhysicalDrive0", 0, 1, sector), 0);
    EXPECT_EQ(std::count(sector.begin(), sector.end(), std::byte{0}), 512);
    EXPECT_EQ(CheckSourceNext({}), SourceNextStep::Refused);
    EXPECT_EQ(m_Prompts.notices, std::vector<std::string>(2, std::string(kChosenDiskChangedText)));
    // The page then lists the machine again; from the new listing the newcomer is what is read.
    EXPECT_TRUE(SourceListingOutdated());
    ASSERT_TRUE(m_Selection.EnumerateSources(kDeletedDataRecovery));
    Click(Child(m_Tree.RootItem(), "Disk0"));
    ASSERT_EQ(ReadSectors("\\\\.\\PhysicalDrive0", 0, 1, sector), 1);
    EXPECT_EQ(sector[0], std::byte{'B'});
    ForgetExpectedDevices();
    ResetDeviceHandleCache();
  }
}

// A disk whose name now names another disk: the device factory counts the opens, and those made
// once the refusal is known. A worker of any kind meets one refusal and opens nothing more: the
// scans end as failed (no fallback to the formatted scan, no finished page with empty lists), the
// page says why; an image writes only onto the target disk it opened.
class RefusedDiskTest : public ChosenDiskTest {
 protected:
  struct Opens {
    int all = 0;
    int afterRefusal = 0;
  };
  // name is served from a memory disk of `sectors` sectors; once `swapAfter` opens have been
  // made, by one of a different size (another medium, as the identity check sees it).
  std::shared_ptr<Opens> Serve(const std::string& name, uint64_t sectors, int swapAfter) {
    auto opens = std::make_shared<Opens>();
    auto chosen = std::make_shared<MemoryDisk>();
    chosen->bytes.assign(sectors * 512, std::byte{0});
    auto other = std::make_shared<MemoryDisk>();
    other->bytes.assign((sectors + 8) * 512, std::byte{'N'});
    MapDeviceToFactory(name, [=](DeviceAccess) -> std::unique_ptr<RawDevice> {
      ++opens->all;
      if (ChosenDiskRefused()) ++opens->afterRefusal;
      return std::make_unique<MemoryDevice>(opens->all > swapAfter ? other : chosen);
    });
    // The identity a choice of it took: a memory disk is known by its size.
    DeviceIdentity identity;
    identity.sizeBytes = sectors * 512;
    ExpectDevice(name, identity);
    return opens;
  }
  void Source(FileSystemKind kind, bool formatted) {
    g_CurrentDevice = 0;
    SetDevicePath(0, "\\\\.\\PhysicalDrive0");
    g_BytesPerSector = 512;
    g_SourceStartSector = 0;
    g_SourceEndSector = kDiskSectors - 1;
    g_FileSystemName = kind;
    g_ScanState.fileSystem = kind;
    g_FormattedMode = formatted ? 1 : 0;
    g_PartitionMode = 0;
    g_PartitionPass = 0;
    // A small FAT16 volume (FATs at 1 and 5, root at 9, cluster 2 at 13), or NTFS records of
    // two sectors with $MFT at 16.
    g_VolumeGeometry = kind == FileSystemKind::Ntfs
                           ? VolumeGeometry{2, 8, 16, 1000, 8, 0, 0, 0, 0, 0, 0, 0}
                           : VolumeGeometry{0, 0, 0, 0, 1, 4, 9, 4, 1, 11, 1, 5};
  }
};

TEST_F(RefusedDiskTest, AScanEndsAsFailedAtTheFirstRefusal) {
  struct Case {
    const char* what;
    FileSystemKind kind;
    bool formatted;
  };
  for (const Case& c : {Case{"FAT deleted files", FileSystemKind::Fat16, false},
                        Case{"FAT formatted", FileSystemKind::Fat16, true},
                        Case{"NTFS deleted files", FileSystemKind::Ntfs, false},
                        Case{"NTFS formatted", FileSystemKind::Ntfs, true}}) {
    SCOPED_TRACE(c.what);
    ResetDeviceHandleCache();
    ForgetExpectedDevices();
    m_Prompts.notices.clear();
    const auto opens = Serve("\\\\.\\PhysicalDrive0", kDiskSectors, 0);
    Source(c.kind, c.formatted);
    ScanControl control;
    QuietObserver observer;
    ScanJob job{control, observer};
    const ScanThreadFn scan = SelectScanThread(c.kind);
    ASSERT_TRUE(scan);
    const ScanEnd end = RunWorker(scan, job);
    EXPECT_EQ(end, ScanEnd::Failed);
    EXPECT_EQ(AfterWorkerEnds(end), AfterWorker::StayOpen);
    EXPECT_EQ(FailedWorkerText(), kAnalysisDiskChangedText);
    EXPECT_EQ(opens->all, 1);
    EXPECT_EQ(opens->afterRefusal, 0);
    // The one notice: a deleted-files scan that found nothing on the zeros of a refused disk
    // does not go on to announce, or start, the formatted scan.
    EXPECT_EQ(m_Prompts.notices, std::vector<std::string>{std::string(kChosenDiskChangedText)});
    EXPECT_EQ(observer.switchesToFormatted, 0);
    EXPECT_EQ(g_FormattedMode, c.formatted ? 1 : 0);
    EXPECT_TRUE(SourceListingOutdated());
  }
  // A new choice starts afresh.
  ResetDeviceHandleCache();
  EXPECT_TRUE(FailedWorkerText().empty());
}

// The target disk is opened for writing once, when the run starts, and held for the run: a disk
// that takes its name while the image is written is never opened, and every block goes to the
// disk that was checked. A disk that took the name before the run is refused with the one notice
// and nothing is written anywhere.
TEST_F(RefusedDiskTest, AnImageIsWrittenOnlyOntoTheTargetDiskItOpened) {
  const std::string out = m_Dir.path() + "/source.img";
  std::ofstream(out, std::ios::binary) << std::string(kDiskSectors * 512, 'S');
  const auto holds = [](const std::shared_ptr<MemoryDisk>& disk, char fill) {
    return std::all_of(disk->bytes.begin(), disk->bytes.end(),
                       [fill](std::byte b) { return b == std::byte(fill); });
  };
  for (const bool movedBeforeTheRun : {true, false}) {
    SCOPED_TRACE(movedBeforeTheRun ? "moved before the run" : "moved while it runs");
    ResetDeviceHandleCache();
    m_Prompts.notices.clear();
    MapDeviceToFile("\\\\.\\PhysicalDrive0", out);
    g_CurrentDevice = 0;
    SetDevicePath(0, "\\\\.\\PhysicalDrive0");
    SetDevicePath(1, "\\\\.\\PhysicalDrive1");
    g_BytesPerSector = 512;
    g_SourceStartSector = 0;
    g_SourceEndSector = kDiskSectors;
    g_ImageToDisk = 1;
    g_ImageTargetDisk = 1;
    auto chosen = std::make_shared<MemoryDisk>();
    chosen->bytes.assign(kDiskSectors * 512, std::byte{0});
    auto other = std::make_shared<MemoryDisk>();
    other->bytes.assign((kDiskSectors + 8) * 512, std::byte{'N'});
    auto moved = std::make_shared<bool>(movedBeforeTheRun);
    auto opensAfterMove = std::make_shared<int>(0);
    MapDeviceToFactory("\\\\.\\PhysicalDrive1",
                       [=](DeviceAccess access) -> std::unique_ptr<RawDevice> {
                         if (*moved) ++*opensAfterMove;
                         auto device = std::make_unique<MemoryDevice>(*moved ? other : chosen);
                         // The name moves on to another disk once the run holds the target.
                         if (access == DeviceAccess::WriteExclusive) *moved = true;
                         return device;
                       });
    DeviceIdentity identity;
    identity.sizeBytes = kDiskSectors * 512;
    ExpectDevice("\\\\.\\PhysicalDrive1", identity);
    const DiskImageResult r = Image();
    EXPECT_TRUE(holds(other, 'N'));
    if (movedBeforeTheRun) {
      EXPECT_FALSE(r.success);
      EXPECT_EQ(m_Prompts.notices, std::vector<std::string>{std::string(kChosenDiskChangedText)});
      EXPECT_TRUE(holds(chosen, '\0'));
    } else {
      EXPECT_TRUE(r.success) << r.failure;
      EXPECT_EQ(m_Prompts.notices, std::vector<std::string>{std::string(kImageCreatedText)});
      EXPECT_TRUE(holds(chosen, 'S'));
      EXPECT_EQ(*opensAfterMove, 0);
    }
  }
}

// The program runs as the administrator and the system refuses all the same (a sandbox, a
// locked device): it says so, naming the disk, once in the run however often the disks are
// listed, and gives no advice to start it with rights it has.
TEST_F(ChosenDiskTest, ADiskTheSystemRefusesTheAdministratorIsNamedOnceInARun) {
  OverrideRunsAsAdministrator(true);
  Plug("sda", 'A');
  Plug("sdb", 'B');
  MapDeviceToFactory("\\\\.\\PhysicalDrive1", [](DeviceAccess) -> std::unique_ptr<RawDevice> {
    errno = EPERM;
    return nullptr;
  });
  Mode(kIdDeletedButton);
  const std::string told =
      "The system does not allow reading Disk1, although the program runs with administrator "
      "rights.";
  for (int visit = 0; visit < 3; ++visit) {
    ASSERT_TRUE(m_Selection.EnumerateSources(kDeletedDataRecovery));
    m_Selection.TellDisksRefusedForRights();
  }
  EXPECT_EQ(m_Prompts.notices, std::vector<std::string>{told});
  const TreeItem disk = Child(m_Tree.RootItem(), "Disk1");
  ASSERT_NE(Child(disk, std::string(kNotAllowedNodeText)), kNoItem);
  // The readable disk is listed as ever.
  EXPECT_EQ(Child(Child(m_Tree.RootItem(), "Disk0"), std::string(kNotAllowedNodeText)), kNoItem);
  Click(disk);
  EXPECT_EQ(CheckSourceNext({}), SourceNextStep::Refused);
  EXPECT_EQ(m_Prompts.notices.back(), told);
  Click(Child(disk, std::string(kNotAllowedNodeText)));
  EXPECT_EQ(CheckSourceNext({}), SourceNextStep::Refused);
  EXPECT_EQ(m_Prompts.notices.back(), kSelectPhysicalDiskText);
  // A disk of the system refused by its node name and its device.
  MapDeviceToFile("\\\\.\\PhysicalDrive3", Node("sda"));
  EXPECT_EQ(RightsRefusalText({RefusedSourceName("Disk3", "\\\\.\\PhysicalDrive3"),
                               RefusedSourceName("Data (D:)", "\\\\.\\D:")}),
            "The system does not allow reading Disk3 (" + Node("sda") +
                ") and Data (D:), although the program runs with administrator rights.");
}

}  // namespace
