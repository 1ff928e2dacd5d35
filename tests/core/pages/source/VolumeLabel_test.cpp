// The label a volume carries, read from its own bytes (volumes made by mkfs.fat and mkntfs), the
// file-system name a mount gives when the volume cannot be read, and the system's logical
// drives: only volumes of block devices, each with its label, all from a made-up system root.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "pages/source/LogicalDrives.h"
#include "pages/source/VolumeLabel.h"
#include "platform/DeviceNamespace.h"
#include "platform/FakeDevices.h"
#include "tests/core/storage/StorageTestUtil.h"

namespace {

namespace fs = std::filesystem;
using storage_test::TempDir;

const std::string kDisk = std::string(MERROWIND_FIXTURE_DIR) + "/disks/mbr.img";

// The bytes of the fixture disk from sector start on, count sectors.
std::string DiskBytes(uint64_t start, uint64_t count) {
  // A volume's label lies in its first 8 MiB: the FATs and root folder, or $MFT's first records.
  count = std::min<uint64_t>(count, 16384);
  std::ifstream in(kDisk, std::ios::binary);
  std::string bytes(count * 512, '\0');
  in.seekg(static_cast<std::streamoff>(start * 512));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::string LabelOf(const std::string& bytes) {
  auto disk = std::make_shared<MemoryDisk>();
  disk->bytes.resize(bytes.size());
  std::memcpy(disk->bytes.data(), bytes.data(), bytes.size());
  MemoryDevice device(disk);
  return ReadVolumeLabel(device);
}

TEST(VolumeLabel, EachKindOfVolumeGivesItsLabel) {
  if (!fs::exists(kDisk)) GTEST_SKIP() << "fixture " << kDisk << " not built";
  struct Case {
    uint64_t start, sectors;
    const char* label;
  };
  // The partitions of the fixture disk, as mkfs.fat -n and mkntfs -L named them.
  const Case cases[] = {{2048, 73728, "MBR-FAT32"},
                        {75776, 16384, "MBR-NTFS"},
                        {94208, 8192, "MBR-LOG5"},
                        {104448, 4096, "MBR-LOG6"},
                        {0, 2048, ""}};  // the partition table: no volume
  for (const Case& c : cases) EXPECT_EQ(LabelOf(DiskBytes(c.start, c.sectors)), c.label) << c.start;

  // The root folder's volume entry is the label; the boot sector keeps the one it was formatted
  // with. Without the entry the boot sector's copy stands, and "NO NAME" is none.
  std::string fat16 = DiskBytes(94208, 8192);
  const size_t rootStart = fat16.find("MBR-LOG5   \x08");
  ASSERT_NE(rootStart, std::string::npos);
  std::string renamed = fat16;
  renamed.replace(rootStart, 11, "RENAMED    ");
  EXPECT_EQ(LabelOf(renamed), "RENAMED");
  std::string noEntry = fat16;
  noEntry[rootStart] = '\xE5';
  EXPECT_EQ(LabelOf(noEntry), "MBR-LOG5");
  noEntry.replace(43, 11, "NO NAME    ");
  EXPECT_EQ(LabelOf(noEntry), "");

  // A damaged $MFT or a cut-short volume gives no label and reads nothing out of bounds.
  std::string ntfs = DiskBytes(75776, 16384);
  EXPECT_EQ(LabelOf(ntfs.substr(0, 512)), "");
  std::string broken = ntfs;
  broken[54] = '\x01';  // $MFT's cluster far past the end
  EXPECT_EQ(LabelOf(broken), "");
  broken = ntfs;
  for (size_t at = broken.find("FILE0"); at != std::string::npos; at = broken.find("FILE0", at + 1))
    broken[at + 6] = '\0';  // no update sequence: no record can be trusted
  EXPECT_EQ(LabelOf(broken), "");
}

TEST(LogicalDrives, AMountNamesItsFileSystem) {
  struct Case {
    const char* type;
    const char* probed;
    const char* version;
    const char* name;
  };
  const Case cases[] = {
      {"ntfs3", "", "", "NTFS"},
      {"fuseblk", "ntfs", "", "NTFS"},
      {"fuseblk.ntfs-3g", "", "", "NTFS"},
      {"fuseblk", "", "", "FUSEBLK"},
      {"fuseblk", "exfat", "", "EXFAT"},
      {"vfat", "vfat", "FAT32", "FAT32"},
      {"vfat", "", "", "FAT"},
      {"ext4", "ext4", "1.0", "EXT4"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MountedFileSystemName(c.type, c.probed, c.version), c.name) << c.type << c.probed;
}

// A machine with its root volume, an NTFS volume mounted through FUSE from a loop device whose
// label no by-label link gives, a FAT stick udev labelled, a volume named by its by-label link
// only, and mounts that are no volumes.
TEST(LogicalDrives, OnlyVolumesOfBlockDevicesAreListedWithTheirLabels) {
  if (!fs::exists(kDisk)) GTEST_SKIP() << "fixture " << kDisk << " not built";
  TempDir root;
  const auto write = [&](const std::string& file, const std::string& text) {
    fs::create_directories(fs::path(root.path() + file).parent_path());
    std::ofstream(root.path() + file, std::ios::binary) << text;
  };
  write("/proc/self/mountinfo",
        "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "23 22 0:40 / /dev/shm rw - tmpfs /dev/shm rw\n"
        "24 22 0:41 / /run rw - tmpfs tmpfs rw\n"
        "25 22 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
        "26 22 7:5 / /media/me/MBR-NTFS rw - fuseblk /dev/loop5 rw,user_id=0,group_id=0\n"
        "27 22 8:17 / /media/me/STICK rw - vfat /dev/sdb1 rw\n"
        "28 22 0:42 / /mnt/share rw - fuse.sshfs me@host: rw\n"
        "29 22 8:33 / /media/me/ZBACKUP rw - ext4 /dev/sdc1 rw\n");
  write("/dev/sda2", std::string(4096, '\0'));
  write("/dev/loop5", DiskBytes(75776, 16384));
  write("/dev/sdb1", "not readable as a volume");
  write("/run/udev/data/b7:5", "E:ID_FS_TYPE=ntfs\n");
  write("/run/udev/data/b8:17",
        "E:ID_FS_TYPE=vfat\nE:ID_FS_VERSION=FAT32\nE:ID_FS_LABEL_ENC=MY\\x20STICK\n");
  // A volume whose label only the system's by-label link gives.
  write("/dev/sdc1", std::string(4096, '\0'));
  fs::create_directories(root.path() + "/dev/disk/by-label");
  fs::create_symlink("../../sdc1", root.path() + "/dev/disk/by-label/OLD\\x20BACKUP");
  SetSystemRoot(root.path());
  const auto drives = SystemDriveCatalogue()->LogicalDrives();
  SetSystemRoot("");
  ASSERT_EQ(drives.size(), 4u);
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_EQ(drives[0].label, "");
  EXPECT_EQ(drives[0].fileSystem, "EXT4");
  EXPECT_EQ(drives[1].letter, 'D');
  EXPECT_EQ(drives[1].label, "MBR-NTFS");
  EXPECT_EQ(drives[1].fileSystem, "NTFS");
  EXPECT_EQ(drives[2].letter, 'E');
  EXPECT_EQ(drives[2].label, "MY STICK");
  EXPECT_EQ(drives[2].fileSystem, "FAT32");
  EXPECT_EQ(drives[3].letter, 'F');
  EXPECT_EQ(drives[3].label, "OLD BACKUP");
  EXPECT_EQ(drives[3].fileSystem, "EXT4");
}

// A mounted volume whose device stopped answering: the drives are listed without waiting for it,
// that one by what udev says of it and without sizes, while its read still waits.
TEST(LogicalDrives, AVolumeThatDoesNotAnswerIsListedWithoutWaitingForIt) {
  TempDir root;
  const auto write = [&](const std::string& file, const std::string& text) {
    fs::create_directories(fs::path(root.path() + file).parent_path());
    std::ofstream(root.path() + file, std::ios::binary) << text;
  };
  write("/proc/self/mountinfo",
        "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
        "27 22 8:17 / /media/me/STICK rw - vfat /dev/sdb1 rw\n");
  write("/dev/sda2", std::string(4096, '\0'));
  write("/run/udev/data/b8:17",
        "E:ID_FS_TYPE=vfat\nE:ID_FS_VERSION=FAT32\nE:ID_FS_LABEL_ENC=MY\\x20STICK\n");
  fs::create_directories(root.path() + "/media/me/STICK");
  auto stall = std::make_shared<Stall>();
  auto stick = std::make_shared<MemoryDisk>();
  stick->bytes.assign(4096, std::byte{0});
  MapDeviceToFactory("\\\\.\\D:", [stick, stall](DeviceAccess) {
    return std::make_unique<StalledDevice>(std::make_unique<MemoryDevice>(stick), stall);
  });
  // Should the listing wait on the stick after all, the stick answers after a while, so that
  // the test ends and says so.
  std::thread watchdog([stall] {
    std::unique_lock lock(stall->mutex);
    if (!stall->changed.wait_for(lock, std::chrono::seconds(30), [&] { return stall->released; })) {
      stall->released = true;
      stall->changed.notify_all();
    }
  });
  SetSystemRoot(root.path());
  const auto drives = SystemDriveCatalogue()->LogicalDrives();
  bool waited = false;
  {
    std::lock_guard lock(stall->mutex);
    waited = stall->released;
  }
  stall->Release();
  watchdog.join();
  SetSystemRoot("");
  ClearDeviceMappings();
  EXPECT_FALSE(waited) << "the listing waited until the stick answered";
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_GT(drives[0].capacityBytes, 0u);
  EXPECT_EQ(drives[1].letter, 'D');
  EXPECT_EQ(drives[1].label, "MY STICK");
  EXPECT_EQ(drives[1].fileSystem, "FAT32");
  EXPECT_EQ(drives[1].capacityBytes, 0u);
}

}  // namespace
