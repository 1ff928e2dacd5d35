// A real loop device, made and removed by the test, attached again to a new file moved to the
// path of the file it had: the path the kernel shows stays the same, the file does not, and the
// chosen disk's name no longer opens. Needs root and a free loop device; skips without them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/DeviceNamespace.h"
#include "storage/SectorIo.h"
#include "storage/SourceGlobals.h"
#include "tests/core/storage/StorageTestUtil.h"

namespace {

using storage_test::TempDir;
namespace fs = std::filesystem;

constexpr const char* kDisk = "\\\\.\\PhysicalDrive0";
constexpr size_t kBytes = 1 << 20;

// A read-only loop device over file, detached when it goes; empty when none could be attached.
class Loop {
 public:
  explicit Loop(const std::string& file) {
    if (::geteuid() != 0) return;
    if (FILE* out = ::popen(("losetup -r -f --show '" + file + "' 2>/dev/null").c_str(), "r")) {
      char line[128] = {};
      if (std::fgets(line, sizeof line, out)) m_Path = line;
      ::pclose(out);
    }
    while (!m_Path.empty() && (m_Path.back() == '\n' || m_Path.back() == ' ')) m_Path.pop_back();
  }
  ~Loop() {
    if (!m_Path.empty()) (void)std::system(("losetup -d " + m_Path).c_str());
  }
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;
  const std::string& Path() const { return m_Path; }

 private:
  std::string m_Path;
};

void WriteFile(const std::string& path, char fill) {
  std::ofstream(path, std::ios::binary) << std::string(kBytes, fill);
}

class SystemRootGuard {
 public:
  explicit SystemRootGuard(const std::string& root) { SetSystemRoot(root); }
  ~SystemRootGuard() {
    ForgetExpectedDevices();
    ResetDeviceHandleCache();
    SetSystemRoot("");
  }
};

TEST(LoopIdentity, ALoopAttachedAgainToANewFileAtTheSamePathIsRefused) {
  TempDir dir;
  const std::string image = dir.path() + "/disk.img";
  WriteFile(image, 'A');
  Loop loop(image);
  if (loop.Path().empty()) GTEST_SKIP() << "needs root and a free loop device";

  // The loop device is the only disk of a made-up system root.
  const std::string name = fs::path(loop.Path()).filename().string();
  const std::string root = dir.path() + "/root";
  fs::create_directories(root + "/sys/block");
  fs::create_directories(root + "/dev");
  fs::create_symlink("/sys/block/" + name, root + "/sys/block/" + name);
  fs::create_symlink(loop.Path(), root + "/dev/" + name);
  SystemRootGuard guard(root);
  ResetDeviceHandleCache();

  const auto chosen = IdentifyDevice(kDisk);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->backingFile, image);
  EXPECT_NE(chosen->backingInode, 0u);
  ExpectDevice(kDisk, *chosen);
  g_BytesPerSector = 512;
  g_SourceEndSector = 0;
  std::vector<std::byte> sector(512);
  ASSERT_EQ(ReadSectors(kDisk, 0, 1, sector), 1);
  EXPECT_EQ(sector[0], std::byte{'A'});

  // Another file of the same size is moved to the same path, and the loop device is attached
  // to it in place (the device keeps its number and size).
  WriteFile(dir.path() + "/new.img", 'B');
  fs::rename(dir.path() + "/new.img", image);
  const int file = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
  const int device = ::open(loop.Path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  ASSERT_GE(device, 0);
  const bool changed = ::ioctl(device, LOOP_CHANGE_FD, file) == 0;
  ::close(device);
  ::close(file);
  ASSERT_TRUE(changed) << "the loop device could not be attached to the new file";
  ResetDeviceHandleCache();

  const auto now = IdentifyDevice(kDisk);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->deviceNumber, chosen->deviceNumber);
  EXPECT_EQ(now->sizeBytes, chosen->sizeBytes);
  EXPECT_EQ(now->backingFile, chosen->backingFile);
  EXPECT_NE(now->backingInode, chosen->backingInode);

  DeviceOpenError error = DeviceOpenError::None;
  EXPECT_FALSE(OpenDevice(kDisk, DeviceAccess::Read, &error));
  EXPECT_EQ(error, DeviceOpenError::Changed);
  std::fill(sector.begin(), sector.end(), std::byte{0x55});
  EXPECT_EQ(ReadSectors(kDisk, 0, 1, sector), 0);
  EXPECT_EQ(std::count(sector.begin(), sector.end(), std::byte{'B'}), 0);
  EXPECT_TRUE(ChosenDiskRefused());
}

}  // namespace
