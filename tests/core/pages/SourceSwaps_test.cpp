// The source the user chose stays the source through every later step, on real loop devices the
// test attaches and removes: a disk image attached as a loop device with its partitions is
// chosen; then the same bytes are reached through other devices (a loop device over the same file
// at offset 0, one at the NTFS partition's offset, one over a partition node) and, while the
// source is away from the listing, a loop device attached afterwards takes the source's device
// name. Each write target that would land on the
// source is refused or asked about, Load Log reads nothing from the disk that took the name, and
// the image file's sha256 never changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/records/ScanState.h"
#include "engine/scanlog/ScanLogFormat.h"
#include "engine/scanlog/ScanLogGlobals.h"
#include "engine/scanlog/ScanLogHeader.h"
#include "engine/scanlog/ScanLogWriter.h"
#include "pages/ModeGlobals.h"
#include "pages/copy/CopyTexts.h"
#include "pages/imaging/ImagingTargets.h"
#include "pages/source/SourceSelection.h"
#include "platform/DeviceNamespace.h"
#include "saving/imaging/DiskImageWorker.h"
#include "saving/imaging/ImageGlobals.h"
#include "storage/SectorIo.h"
#include "storage/SourceChoice.h"
#include "storage/SourceGlobals.h"
#include "storage/VolumeGeometry.h"
#include "tests/core/pages/source/SourceTestUtil.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kNtfsStart = 75776;  // partition 2 of the fixture disk, in sectors
constexpr uint64_t kNtfsSectors = 16384;
constexpr const char* kNtfsNode = "Partition - 2 ( NTFS )";

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) out += line;
    ::pclose(pipe);
  }
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  return out;
}

std::string Sha256(const std::string& file) {
  const std::string line = Shell("sha256sum '" + file + "' 2>/dev/null");
  return line.substr(0, line.find(' '));
}

class SourceSwaps : public source_test::SourceTest {
 protected:
  void SetUp() override {
    SourceTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "loop devices need root";
    if (!HaveFixtures()) GTEST_SKIP() << "fixture disks not built (tests/fixtures/build-all.sh)";
    m_Image = m_Dir.path() + "/files/disk.img";
    fs::create_directories(m_Dir.path() + "/files");
    fs::copy_file(source_test::kMbrDisk, m_Image);
    for (const char* name : {"other.img", "newcomer.img"})
      std::ofstream(m_Dir.path() + "/files/" + name, std::ios::binary)
          << std::string(8 << 20, '\0');
    // The files the loop devices read, where the system root's sysfs names them.
    fs::create_directories(m_Dir.path() + m_Dir.path());
    fs::create_symlink(m_Dir.path() + "/files", m_Dir.path() + m_Dir.path() + "/files");
    for (const char* folder : {"/sys/block", "/sys/class/block", "/dev", "/proc/self"})
      fs::create_directories(m_Dir.path() + folder);
    m_Sha = Sha256(m_Image);
  }
  void TearDown() override {
    if (!m_Mount.empty()) (void)std::system(("umount '" + m_Mount + "' 2>/dev/null").c_str());
    for (auto it = m_Loops.rbegin(); it != m_Loops.rend(); ++it)
      (void)std::system(("losetup -d " + *it + " 2>/dev/null").c_str());
    m_Loops.clear();
    ResetDeviceHandleCache();
    SourceTest::TearDown();
  }

  // A loop device the kernel attaches for options; its node, or empty when none could be.
  std::string Attach(const std::string& options) {
    const std::string node = Shell("losetup -f --show " + options + " 2>/dev/null");
    if (!node.empty()) m_Loops.push_back(node);
    return node;
  }
  // Makes the device, with its partitions, one of the system root's: from then on the program
  // lists and opens it as the kernel shows it.
  void Show(const std::string& node) {
    const std::string name = fs::path(node).filename().string();
    fs::create_symlink("/sys/block/" + name, m_Dir.path() + "/sys/block/" + name);
    for (const fs::directory_entry& entry : fs::directory_iterator("/sys/class/block")) {
      const std::string part = entry.path().filename().string();
      if (part != name && !(part.starts_with(name + "p") && part.size() > name.size() + 1))
        continue;
      fs::create_symlink(entry.path(), m_Dir.path() + "/sys/class/block/" + part);
      fs::create_symlink("/dev/" + part, m_Dir.path() + "/dev/" + part);
    }
  }
  // Takes the device, with its partitions, out of the system root: the program sees it gone.
  void Hide(const std::string& node) {
    const std::string name = fs::path(node).filename().string();
    for (const char* folder : {"/sys/block/", "/sys/class/block/", "/dev/"})
      for (const fs::directory_entry& entry : fs::directory_iterator(m_Dir.path() + folder)) {
        const std::string part = entry.path().filename().string();
        if (part == name || (part.starts_with(name + "p") && part.size() > name.size() + 1))
          fs::remove(entry.path());
      }
  }
  void WriteMountTable(const std::string& lines) {
    std::ofstream(m_Dir.path() + "/proc/self/mountinfo") << lines;
  }
  // The "\\.\PhysicalDriveN" that names node now, or empty.
  std::string NameOf(const std::string& node) const {
    const std::string shown = m_Dir.path() + "/dev/" + fs::path(node).filename().string();
    for (int n = 0; n < kDevicePathCount; ++n) {
      const std::string name = "\\\\.\\PhysicalDrive" + std::to_string(n);
      if (ResolveDevicePath(name) == shown) return name;
    }
    return {};
  }
  static std::string DiskOf(const std::string& deviceName) {
    return deviceName.empty() ? std::string() : "Disk" + deviceName.substr(17);
  }
  static std::vector<std::string> Offered() {
    std::vector<std::string> names;
    for (const TargetDisk& disk : ImagingTargetDisks(nullptr).disks) names.push_back(disk.name);
    return names;
  }
  // The disk-image worker run onto the disk of deviceName, as the imaging page chose it.
  DiskImageResult ImageOnto(const std::string& deviceName) {
    TargetDisk target;
    target.number = deviceName.back() - '0';
    target.name = DiskOf(deviceName);
    target.identity = IdentifyDevice(deviceName);
    ChooseImagingTarget(target);
    return RunWorker();
  }
  DiskImageResult ImageInto(const std::string& folder) {
    g_ImageToDisk = 0;
    g_ImagePath = folder + "/DiskImage.dmg";
    return RunWorker();
  }
  DiskImageResult RunWorker() {
    ScanControl control;
    ScanObserver observer;
    ScanJob job{control, observer};
    const DiskImageResult result = DiskImageThread(job);
    ForgetImagingTarget();
    return result;
  }

  std::string m_Image, m_Sha, m_Mount;
  std::vector<std::string> m_Loops;
};

TEST_F(SourceSwaps, EveryWriteOntoTheSourceIsRefusedOrAskedWhateverItsNameNow) {
  const std::string source = Attach("-r -P '" + m_Image + "'");
  const std::string atZero = Attach("'" + m_Image + "'");
  const std::string atOffset = Attach("-o " + std::to_string(kNtfsStart * 512) + " --sizelimit " +
                                      std::to_string(kNtfsSectors * 512) + " '" + m_Image + "'");
  const std::string unrelated = Attach("'" + m_Dir.path() + "/files/other.img'");
  if (source.empty() || atZero.empty() || atOffset.empty() || unrelated.empty())
    GTEST_SKIP() << "no loop devices here";
  // The kernel here may make partition nodes for a loop device only when asked; without them
  // there is none to alias.
  (void)std::system(("partx -a " + source + " 2>/dev/null").c_str());
  const bool partitions =
      fs::exists("/sys/class/block/" + fs::path(source).filename().string() + "p2");
  const std::string overPartition = partitions ? Attach("-r '" + source + "p2'") : std::string();
  for (const std::string& node : {source, atZero, atOffset, unrelated, overPartition})
    if (!node.empty()) Show(node);

  // The NTFS partition of the source is chosen on the source page, and a log saved of it.
  FolderTreeModel tree;
  source_test::RecordingView view;
  FixedDriveCatalogue drives{std::vector<LogicalDrive>{}};
  SourceSelection selection{tree, view, drives};
  tree.SetHooks(&selection);
  g_ScanState.recoveryMode = kDeletedDataRecovery;
  ASSERT_TRUE(selection.EnumerateSources(kDeletedDataRecovery));
  const std::string chosenName = NameOf(source);
  ASSERT_FALSE(chosenName.empty());
  TreeItem disk = kNoItem, partition = kNoItem;
  for (TreeItem c = tree.FirstChild(tree.RootItem()); c != kNoItem; c = tree.NextSibling(c))
    if (tree.Text(c) == DiskOf(chosenName)) disk = c;
  for (TreeItem c = tree.FirstChild(disk); c != kNoItem; c = tree.NextSibling(c))
    if (tree.Text(c) == kNtfsNode) partition = c;
  ASSERT_NE(partition, kNoItem);
  tree.Click(partition, FolderTreeModel::ClickPart::Label);
  ASSERT_EQ(g_SourceStartSector, static_cast<int64_t>(kNtfsStart));
  ASSERT_EQ(DetectVolumeGeometry(), 1);
  const std::string log = m_Dir.path() + "/files/scan.kvsl";
  ASSERT_EQ(SaveScanLog(log, ScanLogStyle::Results, CurrentSourceChoice()), 1);

  // The NTFS volume mounted through the offset loop device: a folder on it is the source drive.
  m_Mount = m_Dir.path() + "/files/mnt";
  fs::create_directories(m_Mount);
  if (std::system(("ntfs-3g -o ro '" + atOffset + "' '" + m_Mount + "' 2>/dev/null").c_str()) ==
      0) {
    struct stat st {};
    ASSERT_EQ(::stat(m_Mount.c_str(), &st), 0);
    WriteMountTable(std::string(storage_test::kHostMount) + "40 1 " +
                    std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)) +
                    " / /files/mnt ro - fuseblk " + atOffset + " ro\n");
  } else {
    m_Mount.clear();
  }

  // Every device that shows the source's bytes, by the node it has; its name is looked at anew
  // each time, as the names move.
  struct Alias {
    const char* what;
    std::string node;
  };
  const Alias aliases[] = {
      {"the source itself", source},
      {"a loop device over the same file at offset 0", atZero},
      {"a loop device at the NTFS partition's offset", atOffset},
      {"a loop device over a partition node", overPartition},
  };
  const auto checkEveryTarget = [&](const char* when) {
    SCOPED_TRACE(when);
    // The imaging page offers none of them, and the unrelated disk.
    const std::vector<std::string> offered = Offered();
    EXPECT_NE(std::find(offered.begin(), offered.end(), DiskOf(NameOf(unrelated))), offered.end());
    for (const Alias& alias : aliases) {
      if (alias.node.empty()) continue;
      SCOPED_TRACE(alias.what);
      const std::string name = NameOf(alias.node);
      ASSERT_FALSE(name.empty());
      EXPECT_EQ(std::find(offered.begin(), offered.end(), DiskOf(name)), offered.end());
      // The worker refuses it before opening it for writing.
      const DiskImageResult r = ImageOnto(name);
      EXPECT_FALSE(r.success);
      EXPECT_NE(r.failure.find("source"), std::string::npos) << r.failure;
      EXPECT_EQ(r.position, g_SourceStartSector);
    }
    if (!m_Mount.empty()) {
      // Save asks about a folder on the source volume; the image's pieces are refused there.
      EXPECT_EQ(JudgeTargetFolder(m_Mount + "/Recovered", ChosenSourceStorage()).place,
                TargetPlace::OnSource);
      const DiskImageResult r = ImageInto(m_Mount);
      EXPECT_FALSE(r.success);
      EXPECT_NE(r.failure.find("source"), std::string::npos) << r.failure;
    }
    // A folder on no disk of the source is not asked about.
    const TargetJudgement apart =
        JudgeTargetFolder(m_Dir.path() + "/files/out", ChosenSourceStorage());
    EXPECT_EQ(apart.place, TargetPlace::Apart) << apart.reason;
    EXPECT_EQ(Sha256(m_Image), m_Sha);
  };
  checkEveryTarget("as chosen");
  EXPECT_FALSE(ChosenSourceChanged());

  // The source leaves the listing for a moment (unplugged, or its loop device detached), another
  // loop device attached meanwhile takes the slot it left, and the source comes back under
  // another name: the source's device name now names another device.
  Hide(source);
  EXPECT_TRUE(NameOf(atZero).size() > 0);  // the machine is listed without the source
  const std::string newcomer = Attach("'" + m_Dir.path() + "/files/newcomer.img'");
  ASSERT_FALSE(newcomer.empty());
  Show(newcomer);
  EXPECT_EQ(NameOf(newcomer), chosenName);
  Show(source);
  EXPECT_NE(NameOf(source), chosenName) << "the new device did not move the source's name";
  EXPECT_TRUE(ChosenSourceChanged());
  checkEveryTarget("after another device took the source's name");
  // The chosen name stays held to the source, so the disk that took it is not offered either
  // until the source is chosen again.
  const std::vector<std::string> offered = Offered();
  EXPECT_EQ(std::find(offered.begin(), offered.end(), DiskOf(chosenName)), offered.end());

  // Load Log now, with no handle left open from before (one would still read the chosen disk):
  // the disk under the chosen name is not the one chosen; nothing is read from it and the log is
  // refused.
  ResetDeviceHandleCache();
  const SourceChoice before = CurrentSourceChoice();
  m_Prompts.notices.clear();
  g_LogLoaded = 1;
  EXPECT_EQ(LoadScanLogHeader(log), 0);
  EXPECT_NE(std::find(m_Prompts.notices.begin(), m_Prompts.notices.end(),
                      std::string(kLogWrongDeviceText)),
            m_Prompts.notices.end());
  EXPECT_EQ(g_LogLoaded.load(), 0);
  EXPECT_EQ(CurrentSourceChoice().startSector, before.startSector);
  EXPECT_EQ(Sha256(m_Image), m_Sha);
}

}  // namespace
