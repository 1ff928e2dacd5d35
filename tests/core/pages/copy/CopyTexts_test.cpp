#include "pages/copy/CopyTexts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/DeviceBacking.h"
#include "platform/DeviceNamespace.h"
#include "tests/core/storage/StorageTestUtil.h"

TEST(CopyTexts, SizesTimesAndShares) {
  struct Size {
    uint64_t bytes;
    const char* text;
  };
  const Size sizes[] = {{0, "0.000 MB size in"},
                        {1073741824, "1024.000 MB size in"},
                        {1073741825, "1.000 GB size in"},
                        {uint64_t{1} << 40, "1024.000 GB size in"},
                        {(uint64_t{1} << 40) + 1, "1.000 TB size in"}};
  for (const Size& s : sizes) EXPECT_EQ(CopySizeText(s.bytes), s.text);
  EXPECT_EQ(CopyTimeText(187), "3 Min 7 Sec");
  EXPECT_EQ(CopyTimeText(0), "0 Min 0 Sec");
  EXPECT_EQ(FreeSpaceQuestion(3 * 1048576),
            "Insufficient free space on destination drive. Selected file/folder requires 3.000 MB "
            "of free space. Press Yes if you want continue with it.");
}

TEST(CopyTexts, TimeFieldsFollowTheRate) {
  const auto first = CopyTimeTexts(0, 0, 100);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->elapsed, "00:00:00");
  EXPECT_EQ(first->left, "00:00:00");
  EXPECT_FALSE(CopyTimeTexts(10, 5, 100));  // under a byte a second: keep the texts
  const auto half = CopyTimeTexts(187, 187 * 1000, 2 * 187 * 1000);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->elapsed, "3 Min 7 Sec");
  EXPECT_EQ(half->left, "3 Min 7 Sec");
  // More copied than evaluated: nothing is left, never a wrapped-around time.
  EXPECT_EQ(CopyTimeTexts(10, 5000, 100)->left, "0 Min 0 Sec");
}

TEST(CopyTexts, ImageFilesAndOtherDisksAreNotTheSourceDrive) {
  char pattern[] = "/tmp/merrowind-drive-XXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  EXPECT_FALSE(TargetOnSourceDrive(dir, dir + "/missing.img"));
  EXPECT_FALSE(TargetOnSourceDrive(dir, "/dev/null"));  // a character device is no drive
  EXPECT_GT(GetDiskFreeBytes(dir), 0u);
  EXPECT_EQ(GetDiskFreeBytes(dir + "/missing/deeper"), 0u);
  ::rmdir(dir.c_str());
}

namespace {

namespace fs = std::filesystem;

const std::string kDisk = std::string(MERROWIND_FIXTURE_DIR) + "/disks/mbr.img";
constexpr uint64_t kLog5 = 94208ull * 512;  // the FAT16 logical volume, serial 4d570005
constexpr uint64_t kLog6 = 104448ull * 512;  // the FAT12 one, serial 4d570006
constexpr uint64_t kVolumeBytes = 4ull << 20;

void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << "\n";
}

// bytes bytes of file from offset, as a file of their own.
void CopyRange(const std::string& from, uint64_t offset, uint64_t bytes, const fs::path& to) {
  std::ifstream in(from, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string data(bytes, '\0');
  in.read(data.data(), static_cast<std::streamsize>(bytes));
  fs::create_directories(to.parent_path());
  std::ofstream(to, std::ios::binary) << data;
}

// A made-up machine of loop devices, partitions, a disk and a device-mapper map, laid out in its
// sysfs as the kernel lays them out (a device's folder under devices/, a partition's inside its
// disk's, class/block links to them), with the node files in dev/ standing in for the devices.
class SourceVolumeMachine : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kDisk)) GTEST_SKIP() << "fixture " << kDisk << " not built";
    m_Root = m_Dir.path() + "/root";
    m_Target = m_Dir.path() + "/target";
    fs::create_directories(m_Target);
    fs::create_directories(m_Root + "/images");
    fs::create_symlink(kDisk, m_Root + "/images/source.img");
    CopyRange(kDisk, kLog5, kVolumeBytes, m_Root + "/images/clone.img");  // the volume, copied
    CopyRange(kDisk, kLog6, 2 << 20, m_Root + "/images/other.img");
    Loop("loop5", "/images/source.img", 0, 0, 114688);
    Partition("loop5", "loop5p5", 94208, 8192);
    Loop("loop6", "/images/source.img", kLog5, kVolumeBytes, 8192);
    Loop("loop7", "/images/other.img", 0, 0, 4096);
    Loop("loop8", "/images/clone.img", 0, 0, 8192);
    Disk("sdb", 65536);
    Partition("sdb", "sdb1", 2048, 8192);
    Loop("loop9", "/dev/sdb", 4096 * 512, 0, 2048);
    Disk("sdc", 65536);
    Partition("sdc", "sdc1", 2048, 8192);
    Disk("dm-0", 8192);
    fs::create_directories(Devices("dm-0") + "/slaves");
    fs::create_symlink("../../loop5/loop5p5", Devices("dm-0") + "/slaves/loop5p5");
    // The nodes: the source's a copy of the image (a volume is read through it), the others'
    // links to their images, the disk an empty one.
    fs::create_directories(m_Root + "/dev");
    fs::create_symlink(m_Root + "/images/source.img", m_Root + "/dev/loop5");
    fs::create_symlink(m_Root + "/images/clone.img", m_Root + "/dev/loop8");
    fs::create_symlink(m_Root + "/images/other.img", m_Root + "/dev/loop7");
    std::ofstream(m_Root + "/dev/sdb").put('\0');
    SetSystemRoot(m_Root);
  }
  void TearDown() override { SetSystemRoot(""); }

  std::string Devices(const std::string& name) const {
    return m_Root + "/sys/devices/virtual/block/" + name;
  }
  void Link(const std::string& name, const std::string& folder) {
    fs::create_directories(m_Root + "/sys/class/block");
    fs::create_symlink(folder, m_Root + "/sys/class/block/" + name);
  }
  void Disk(const std::string& name, uint64_t sectors) {
    WriteText(Devices(name) + "/size", std::to_string(sectors));
    Link(name, Devices(name));
  }
  void Loop(const std::string& name, const std::string& backing, uint64_t offset, uint64_t limit,
            uint64_t sectors) {
    Disk(name, sectors);
    WriteText(Devices(name) + "/loop/backing_file", backing);
    WriteText(Devices(name) + "/loop/offset", std::to_string(offset));
    WriteText(Devices(name) + "/loop/sizelimit", std::to_string(limit));
  }
  void Partition(const std::string& disk, const std::string& name, uint64_t start,
                 uint64_t sectors) {
    const std::string folder = Devices(disk) + "/" + name;
    WriteText(folder + "/partition", "1");
    WriteText(folder + "/start", std::to_string(start));
    WriteText(folder + "/size", std::to_string(sectors));
    Link(name, folder);
  }
  // The target folder's file system, mounted from device as the mount table says.
  void MountTargetFrom(const std::string& device) {
    struct stat st {};
    ASSERT_EQ(::stat(m_Target.c_str(), &st), 0);
    WriteText(m_Root + "/proc/self/mountinfo",
              "29 1 8:1 / / rw - ext4 /dev/sda1 rw\n40 29 " + std::to_string(major(st.st_dev)) +
                  ":" + std::to_string(minor(st.st_dev)) + " / /media/target rw - vfat /dev/" +
                  device + " rw");
  }

  storage_test::TempDir m_Dir;
  std::string m_Root, m_Target;
};

TEST_F(SourceVolumeMachine, TheSourceUnderAnyNameIsTheSourceDrive) {
  struct Case {
    const char* source;   // the source's node
    uint64_t volumeAt;    // where the chosen volume starts in it
    const char* target;   // the device the target folder's volume is mounted from
    bool asked;
  } const cases[] = {
      {"loop5", kLog5, "loop6", true},     // a loop device over the image at the volume's offset
      {"loop5", kLog5, "loop5p5", true},   // the partition node
      {"loop5", kLog5, "dm-0", true},      // a map over the partition node
      {"loop5", kLog5, "loop8", false},    // a copy with its serial number, on other storage
      {"loop5", kLog5, "loop7", false},    // another volume
      {"sdb", 0, "sdb1", true},            // a partition of the source disk
      {"sdb", 0, "loop9", true},           // a loop device over the disk at an offset
      {"sdb", 0, "sdc1", false},           // another disk's partition
      {"loop5", kLog5, "nothing", false},  // a device the system does not know
  };
  for (const Case& c : cases) {
    MountTargetFrom(c.target);
    EXPECT_EQ(TargetOnSourceDrive(m_Target + "/not/made/yet", m_Root + "/dev/" + c.source,
                                  c.volumeAt),
              c.asked)
        << c.source << " / " << c.target;
  }
  // The ranges themselves: the offset loop ends within its size limit, the partition at its
  // start, both on the image file.
  const std::vector<BackingRange> loop = BackingOfBlockDevice("loop6");
  const std::vector<BackingRange> partition = BackingOfBlockDevice("loop5p5");
  ASSERT_EQ(loop.size(), 1u);
  ASSERT_EQ(partition.size(), 1u);
  EXPECT_EQ(loop[0], partition[0]);
  EXPECT_EQ(loop[0].offset, kLog5);
  EXPECT_EQ(loop[0].length, kVolumeBytes);
  EXPECT_EQ(BackingOfBlockDevice("loop9"),
            (std::vector<BackingRange>{{"disk:sdb", 4096 * 512, 2048 * 512}}));
}

// The target folder's file system served by a FUSE driver whose mount table entry names no
// device: the device or image its command line names is the volume checked.
TEST_F(SourceVolumeMachine, AFuseMountThatNamesNoDeviceIsKnownByWhatItServes) {
  struct stat st {};
  ASSERT_EQ(::stat(m_Target.c_str(), &st), 0);
  WriteText(m_Root + "/proc/self/mountinfo",
            "29 1 8:1 / / rw - ext4 /dev/sda1 rw\n41 29 " + std::to_string(major(st.st_dev)) +
                ":" + std::to_string(minor(st.st_dev)) +
                " / /media/target rw,nosuid - fuse.fusefat fusefat rw,user_id=0");
  struct Case {
    const char* served;  // what the driver's command line names, empty for no driver running
    bool asked;
  } const cases[] = {
      {"/dev/loop5", true},          // the source image's loop device
      {"/dev/loop7", false},         // another volume
      {"/images/clone.img", false},  // a copy of the source volume, on other storage
      {"", false},                   // no driver to be found
  };
  for (const Case& c : cases) {
    fs::remove_all(m_Root + "/proc/4242");
    if (*c.served) {
      fs::create_directories(m_Root + "/proc/4242");
      const std::string args[] = {"fusefat", "-o", "rw+", c.served, "/media/target"};
      std::ofstream out(m_Root + "/proc/4242/cmdline", std::ios::binary);
      for (const std::string& a : args) out << a << '\0';
    }
    EXPECT_EQ(TargetOnSourceDrive(m_Target + "/saved", m_Root + "/dev/loop5", kLog5), c.asked)
        << c.served;
  }
}

// The kernel's own loop devices and an NTFS volume mounted through ntfs-3g from a loop device at
// the partition's offset into a copy of the source disk: the mount's device number is FUSE's,
// not the disk's, and only what backs the loop devices tells that it is the source volume.
TEST(TargetOnSourceDrive, AnNtfsMountThroughAnOffsetLoopDevice) {
  if (::geteuid() != 0) GTEST_SKIP() << "loop devices need root";
  if (!fs::exists(kDisk)) GTEST_SKIP() << "fixture " << kDisk << " not built";
  storage_test::TempDir dir;
  const std::string image = dir.path() + "/disk.img", unrelated = dir.path() + "/other.img";
  fs::copy_file(kDisk, image);
  std::ofstream(unrelated, std::ios::binary) << std::string(1 << 20, '\0');
  std::vector<std::string> loops;
  const auto attach = [&loops](const std::string& options) {
    std::string path;
    if (FILE* out = ::popen(("losetup -r -f --show " + options + " 2>/dev/null").c_str(), "r")) {
      char line[128] = {};
      if (std::fgets(line, sizeof line, out)) path = line;
      ::pclose(out);
    }
    while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back()))) path.pop_back();
    if (!path.empty()) loops.push_back(path);
    return path;
  };
  const std::string disk = attach("-P '" + image + "'");
  const std::string volume =
      attach("-o " + std::to_string(75776 * 512) + " --sizelimit " + std::to_string(16384 * 512) +
             " '" + image + "'");
  const std::string other = attach("'" + unrelated + "'");
  const std::string mountPoint = dir.path() + "/mnt";
  fs::create_directories(mountPoint);
  const bool mounted =
      !disk.empty() && !volume.empty() && !other.empty() &&
      std::system(("ntfs-3g -o ro '" + volume + "' '" + mountPoint + "' 2>/dev/null").c_str()) == 0;
  if (mounted) {
    // A system root that holds these devices only, linked to the kernel's, and the mount.
    const std::string root = dir.path() + "/root";
    fs::create_directories(root + "/sys/class/block");
    fs::create_directories(root + "/dev");
    const std::string diskName = fs::path(disk).filename().string();
    // The partition node, where the kernel here scans a loop device's partitions.
    const bool partitions = fs::exists("/sys/class/block/" + diskName + "p2");
    for (const std::string& node : {disk, volume, other, disk + "p2"}) {
      const std::string name = fs::path(node).filename().string();
      if (name == diskName + "p2" && !partitions) continue;
      fs::create_symlink("/sys/class/block/" + name, root + "/sys/class/block/" + name);
      fs::create_symlink(node, root + "/dev/" + name);
    }
    for (const std::string& file : {image, unrelated}) {
      fs::create_directories(root + fs::path(file).parent_path().string());
      fs::create_symlink(file, root + file);
    }
    struct stat st {};
    EXPECT_EQ(::stat(mountPoint.c_str(), &st), 0);  // no ASSERT: the mount and loops must go
    WriteText(root + "/proc/self/mountinfo",
              "40 1 " + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)) +
                  " / " + mountPoint + " ro - fuseblk " + volume + " ro");
    SetSystemRoot(root);
    EXPECT_TRUE(TargetOnSourceDrive(mountPoint + "/Recovered", root + "/dev/" + diskName,
                                    75776ull * 512));
    if (partitions) {
      EXPECT_TRUE(TargetOnSourceDrive(mountPoint, root + "/dev/" + diskName + "p2"));
    }
    EXPECT_FALSE(TargetOnSourceDrive(mountPoint, root + "/dev/" + fs::path(other).filename().string()));
    SetSystemRoot("");
    EXPECT_EQ(std::system(("umount '" + mountPoint + "'").c_str()), 0);
  }
  for (const std::string& loop : loops) (void)std::system(("losetup -d " + loop).c_str());
  if (!mounted) GTEST_SKIP() << "no loop devices or no ntfs-3g mount here";
}

}  // namespace
