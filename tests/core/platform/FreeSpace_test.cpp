// Free space as the user has it: an ext4 volume keeps a share of its blocks for root, which the
// user's files can never fill. The free-space question and the logical drive's panel count only
// what may still be written, as df's "avail" does.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pages/copy/CopyTexts.h"
#include "pages/source/LogicalDrives.h"
#include "platform/DeviceNamespace.h"
#include "platform/FreeSpace.h"
#include "tests/core/storage/StorageTestUtil.h"

namespace {

namespace fs = std::filesystem;

// A small ext4 volume of the test's own, made with 40 % of its blocks kept for root and mounted
// through a loop device that goes with the mount.
class ReservedVolume {
 public:
  explicit ReservedVolume(const std::string& mountPoint) : m_MountPoint(mountPoint) {
    if (::geteuid() != 0) return;
    const std::string image = mountPoint + ".img";
    fs::create_directories(mountPoint);
    const std::string make = "truncate -s 32M '" + image + "' && mkfs.ext4 -q -F -m 40 '" + image +
                             "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" + mountPoint +
                             "' 2>/dev/null";
    m_Mounted = std::system(make.c_str()) == 0;
    // Some data, so that free space is not the whole volume.
    if (m_Mounted)
      std::ofstream(mountPoint + "/data", std::ios::binary) << std::string(3 << 20, 'd');
  }
  ~ReservedVolume() {
    if (m_Mounted) (void)std::system(("umount '" + m_MountPoint + "'").c_str());
  }
  ReservedVolume(const ReservedVolume&) = delete;
  ReservedVolume& operator=(const ReservedVolume&) = delete;
  bool Mounted() const { return m_Mounted; }

 private:
  std::string m_MountPoint;
  bool m_Mounted = false;
};

// What df says the user may still write on the file system holding path.
uint64_t DfAvailable(const std::string& path) {
  std::FILE* out = ::popen(("df -B1 --output=avail '" + path + "' | tail -n 1").c_str(), "r");
  if (!out) return 0;
  char line[64] = {};
  const bool read = std::fgets(line, sizeof line, out) != nullptr;
  ::pclose(out);
  return read ? std::strtoull(line, nullptr, 10) : 0;
}

TEST(FreeSpace, OnlyWhatTheUserMayWriteCountsAsFree) {
  storage_test::TempDir dir;
  const std::string mountPoint = dir.path() + "/media/volume";
  ReservedVolume volume(mountPoint);
  if (!volume.Mounted()) GTEST_SKIP() << "needs root, mkfs.ext4 and loop mounts";
  struct statvfs all {};
  ASSERT_EQ(::statvfs(mountPoint.c_str(), &all), 0);
  const uint64_t available = DfAvailable(mountPoint);
  // The reserve is large: counting it would offer the user room that is not there.
  ASSERT_LT(available, static_cast<uint64_t>(all.f_bfree) * all.f_frsize * 3 / 4);

  const std::optional<VolumeSpace> space = QueryVolumeSpace(mountPoint);
  ASSERT_TRUE(space);
  EXPECT_EQ(space->freeBytes, available);
  EXPECT_EQ(space->capacityBytes, static_cast<uint64_t>(all.f_blocks) * all.f_frsize);
  // The question before a copy.
  EXPECT_EQ(GetDiskFreeBytes(mountPoint + "/"), available);
  // The logical drive's panel, with the volume mounted at /media/volume of a made-up machine.
  fs::create_directories(dir.path() + "/proc/self");
  std::ofstream(dir.path() + "/proc/self/mountinfo")
      << "22 1 7:40 / /media/volume rw - ext4 /dev/loop40 rw\n";
  SetSystemRoot(dir.path());
  const std::vector<LogicalDrive> drives = SystemDriveCatalogue()->LogicalDrives();
  SetSystemRoot("");
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].freeBytes, available);
  EXPECT_EQ(drives[0].capacityBytes, space->capacityBytes);
}

TEST(FreeSpace, APathThatCannotBeAskedAboutHasNone) {
  EXPECT_FALSE(QueryVolumeSpace(""));
  EXPECT_FALSE(QueryVolumeSpace("/nonexistent/merrowind/folder"));
}

}  // namespace
