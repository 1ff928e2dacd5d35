// The one judgement of a write target over a made-up machine laid out as the kernel shows one: its
// sysfs (disks, partitions, loop devices, a map, a network block device), its mount table (block
// volumes, FUSE drivers of every kind, overlays, a bind mount, a tmpfs with swap, a network share)
// and the FUSE drivers' processes in its /proc. Every way a folder or a disk can reach the source
// is asked about, everything that cannot be followed is unknown, and an unrelated volume or a
// plain copy of the source is apart.
#include "storage/SourceStorage.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/DeviceBacking.h"
#include "platform/DeviceNamespace.h"
#include "platform/MountTable.h"
#include "tests/core/storage/StorageTestUtil.h"

namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << "\n";
}

class MadeUpStorage : public testing::Test {
 protected:
  void SetUp() override {
    m_Root = m_Dir.path();
    // The machine's own disk, and the source: a loop device over an image file on it.
    Disk("sda", 1 << 20);
    Partition("sda", "sda1", 2048, (1 << 20) - 2048);
    File("/images/src.img", 8192 * 512);
    File("/images/clone.img", 8192 * 512);  // a plain copy of it
    Loop("loop5", "/images/src.img", 0, 0, 8192);
    Loop("loop6", "/images/src.img", 1024 * 512, 0, 4096);  // an alias at an offset
    Loop("loop8", "/images/clone.img", 0, 0, 8192);
    // An unrelated disk with a swap partition, and the disk of the volume cases' source.
    Disk("sdb", 1 << 16);
    Partition("sdb", "sdb1", 2048, 32768);
    Partition("sdb", "sdb2", 34816, 4096);
    Disk("sdc", 1 << 16);
    Partition("sdc", "sdc1", 2048, 32768);
    Disk("dm-0", 4096);
    fs::create_directories(Devices("dm-0") + "/slaves");
    fs::create_symlink("../../loop6", Devices("dm-0") + "/slaves/loop6");
    Disk("nbd0", 4096);
    Loop("loop10", "/images/gone.img (deleted)", 0, 0, 4096);
    Loop("loop11", "/images/clone.img", 0, 0, 8192);
    WriteText(Devices("loop11") + "/ro", "1");
    m_Table = "20 1 0:90000 / / rw - ext4 /dev/sda1 rw\n";
    Mount("/media/alias", "vfat", "/dev/loop6");
    Mount("/media/bound", "vfat", "/dev/loop6", "", "0:90001");  // bound elsewhere too
    Mount("/media/clone", "vfat", "/dev/loop8");
    Mount("/media/other", "ext4", "/dev/sdb1");
    Mount("/media/c", "ext4", "/dev/sdc1");
    Mount("/media/dm", "vfat", "/dev/dm-0");
    Mount("/media/nbd", "ext4", "/dev/nbd0");
    Mount("/media/gone", "ext4", "/dev/loop10");
    Mount("/media/share", "nfs4", "server:/export");
    Mount("/media/ram", "tmpfs", "tmpfs");
    for (const char* folder :
         {"/media/alias/in", "/media/alias/up", "/media/alias/work", "/media/alias/low",
          "/media/other/low", "/media/other/up", "/media/other/work"})
      fs::create_directories(m_Root + folder);
    Mount("/media/ov", "overlay", "overlay",
          "rw,lowerdir=/media/other/low,upperdir=/media/alias/up,workdir=/media/alias/work");
    Mount("/media/ov-lower", "overlay", "overlay",
          "rw,lowerdir=/media/alias/low,upperdir=/media/other/up,workdir=/media/other/work");
    Mount("/media/fat", "fuse.fusefat", "fusefat", "", "0:90101");
    Mount("/media/ntfs", "fuse", "/images/src.img", "", "0:90102");
    Mount("/media/bind", "fuse.bindfs", "/media/alias/in", "", "0:90103");
    Mount("/media/ssh", "fuse.sshfs", "me@host:", "", "0:90104");
    Mount("/media/clonefat", "fuse.fusefat", "fusefat", "", "0:90105");
    Mount("/media/cloud", "fuse.rclone", "remote:", "", "0:90106");
    // A file in a FUSE mount of the source, with a loop device and a volume over it.
    File("/media/ntfs/inner.img", 4096 * 512);
    Loop("loop9", "/media/ntfs/inner.img", 0, 0, 4096);
    Mount("/media/inner", "ext4", "/dev/loop9");
    // A file on the source's own volume (the volume cases), likewise.
    File("/media/c/big.img", 4096 * 512);
    Loop("loop12", "/media/c/big.img", 0, 0, 4096);
    Mount("/media/big", "ext4", "/dev/loop12");
    WriteText(m_Root + "/proc/swaps",
              "Filename\tType\tSize\tUsed\tPriority\n/dev/sdb2 partition 2048 0 -2");
    SetSystemRoot(m_Root);
  }
  void TearDown() override {
    SetSystemRoot("");
    ClearDeviceMappings();
  }

  std::string Devices(const std::string& name) const {
    return m_Root + "/sys/devices/virtual/block/" + name;
  }
  void Link(const std::string& name, const std::string& folder) {
    fs::create_directories(m_Root + "/sys/class/block");
    fs::create_symlink(folder, m_Root + "/sys/class/block/" + name);
    // Its node: a file in the root's /dev standing in for the device.
    WriteText(m_Root + "/dev/" + name, "");
  }
  void Disk(const std::string& name, uint64_t sectors) {
    WriteText(Devices(name) + "/size", std::to_string(sectors));
    Link(name, Devices(name));
  }
  void Partition(const std::string& disk, const std::string& name, uint64_t start,
                 uint64_t sectors) {
    const std::string folder = Devices(disk) + "/" + name;
    WriteText(folder + "/partition", "1");
    WriteText(folder + "/start", std::to_string(start));
    WriteText(folder + "/size", std::to_string(sectors));
    Link(name, folder);
  }
  void Loop(const std::string& name, const std::string& backing, uint64_t offset, uint64_t limit,
            uint64_t sectors) {
    Disk(name, sectors);
    WriteText(Devices(name) + "/loop/backing_file", backing);
    WriteText(Devices(name) + "/loop/offset", std::to_string(offset));
    WriteText(Devices(name) + "/loop/sizelimit", std::to_string(limit));
  }
  void File(const std::string& path, uint64_t bytes) {
    fs::create_directories(fs::path(m_Root + path).parent_path());
    std::ofstream(m_Root + path, std::ios::binary) << std::string(bytes, 'x');
  }
  // A mount at point (made in the root) as the kernel lists it.
  void Mount(const std::string& point, const std::string& type, const std::string& source,
             const std::string& options = "", std::string number = "") {
    if (number.empty()) number = "0:" + std::to_string(90200 + m_Mounts);
    fs::create_directories(m_Root + point);
    m_Table += std::to_string(30 + m_Mounts++) + " 20 " + number + " / " + point + " rw - " + type +
               " " + source + " " + (options.empty() ? "rw" : options) + "\n";
    WriteText(m_Root + "/proc/self/mountinfo", m_Table);
  }
  // A FUSE driver's process: its arguments, the files it has open (paths in the root) and its
  // /dev/fuse, tied to connection by the kernel when connection is not 0.
  void Driver(int pid, const std::vector<std::string>& args, const std::vector<std::string>& open,
              uint64_t connection) {
    const std::string proc = m_Root + "/proc/" + std::to_string(pid);
    fs::create_directories(proc + "/fd");
    fs::create_directories(proc + "/fdinfo");
    std::ofstream cmdline(proc + "/cmdline", std::ios::binary);
    for (const std::string& a : args) cmdline << a << '\0';
    int fd = 3;
    for (const std::string& path : open) {
      fs::create_symlink(m_Root + path, proc + "/fd/" + std::to_string(fd));
      WriteText(proc + "/fdinfo/" + std::to_string(fd++), "pos:\t0\nflags:\t02");
    }
    fs::create_symlink("/dev/null", proc + "/fd/0");  // its terminal: no storage
    fs::create_symlink("/dev/fuse", proc + "/fd/" + std::to_string(fd));
    WriteText(proc + "/fdinfo/" + std::to_string(fd),
              "pos:\t0\nflags:\t0100002\n" +
                  (connection ? "fuse_connection:\t" + std::to_string(connection) : ""));
  }
  // A socket file at path of the root, as a connection a process has open shows in its /proc.
  void Socket(const std::string& path) {
    fs::create_directories(fs::path(m_Root + path).parent_path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string where = m_Root + path;
    ASSERT_LT(where.size(), sizeof address.sun_path);
    where.copy(address.sun_path, where.size());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  // The kernel's and today's drivers: each tied to its connection.
  void TiedDrivers() {
    Driver(4101, {"fusefat", "-o", "rw+", "/images/src.img", "/media/fat"}, {"/images/src.img"},
           90101);
    Driver(4102, {"ntfs-3g", "/images/src.img", "/media/ntfs"}, {"/images/src.img"}, 90102);
    Driver(4103, {"bindfs", "/media/alias/in", "/media/bind"}, {"/media/alias/in"}, 90103);
    Driver(4104, {"sshfs", "me@host:", "/media/ssh"}, {}, 90104);
    Driver(4105, {"fusefat", "/images/clone.img", "/media/clonefat"}, {"/images/clone.img"}, 90105);
    Driver(4199, {"fusefat", "unrelated.img", "somewhere"}, {"/images/clone.img"}, 91999);
    // A network file system's driver: a local cache file open, and its connection.
    Socket("/run/remote.sock");
    Driver(4106, {"rclone", "mount", "remote:", "/media/cloud"},
           {"/images/clone.img", "/run/remote.sock"}, 90106);
  }

  // The source chosen: the device at node of the root, as the listing takes it.
  SourceStorage Source(const std::string& node) const {
    SourceStorage source;
    source.node = m_Root + node;
    source.trace = TracePath(source.node, TraceFor::Reading);
    return source;
  }
  TargetJudgement Folder(const std::string& path, const SourceStorage& source) const {
    return JudgeTargetFolder(m_Root + path, source);
  }
  TargetJudgement TargetDisk(const std::string& node, const SourceStorage& source) {
    MapDeviceToFile("\\\\.\\PhysicalDrive7", m_Root + node);
    return JudgeTargetDisk("\\\\.\\PhysicalDrive7", source);
  }

  storage_test::TempDir m_Dir;
  std::string m_Root, m_Table;
  int m_Mounts = 0;
};

const char* Name(TargetPlace place) {
  switch (place) {
    case TargetPlace::Apart:
      return "apart";
    case TargetPlace::OnSource:
      return "on the source";
    case TargetPlace::Unknown:
      return "unknown";
  }
  return "?";
}

struct Case {
  const char* what;
  const char* target;  // a folder, or a device node for a disk
  TargetPlace place;
  const char* reasonHas = "";  // a part of the reason that names the way there
};

TEST_F(MadeUpStorage, EveryFolderThatReachesTheSourceImageIsAsked) {
  TiedDrivers();
  const SourceStorage source = Source("/dev/loop5");
  using P = TargetPlace;
  const Case cases[] = {
      {"a volume of a loop device over the image at an offset", "/media/alias/x", P::OnSource,
       "/dev/loop6"},
      {"the same volume mounted a second time", "/media/bound", P::OnSource, "/dev/loop6"},
      {"a map over that loop device", "/media/dm", P::OnSource, "/dev/dm-0"},
      {"fusefat serving the image", "/media/fat/out", P::OnSource, "/images/src.img"},
      {"ntfs-3g of the image file", "/media/ntfs", P::OnSource, "/media/ntfs (fuse)"},
      {"bindfs passing through a folder of the alias", "/media/bind", P::OnSource,
       "/media/alias/in"},
      {"an overlay whose upper folder is on the alias", "/media/ov/new", P::OnSource,
       "upper folder /media/alias/up"},
      {"a volume in a file inside a FUSE mount of the image", "/media/inner", P::OnSource,
       "/media/ntfs/inner.img"},
      {"the machine's volume that holds the image file", "/home", P::Apart},
      {"a plain copy of the image", "/media/clone", P::Apart},
      {"fusefat serving the copy", "/media/clonefat", P::Apart},
      {"an unrelated volume", "/media/other/out", P::Apart},
      {"an overlay reading the alias but writing elsewhere", "/media/ov-lower", P::Apart},
      {"a tmpfs whose swap is an unrelated partition", "/media/ram", P::Apart},
      {"a FUSE driver that has no file open", "/media/ssh", P::Unknown, "fuse.sshfs"},
      {"a FUSE driver with a connection open", "/media/cloud", P::Unknown, "connections"},
      {"a network share", "/media/share", P::Unknown, "nfs4"},
      {"a network block device", "/media/nbd", P::Unknown, "/dev/nbd0"},
      {"a loop device whose file is gone", "/media/gone", P::Unknown, "gone.img"},
  };
  for (const Case& c : cases) {
    const TargetJudgement j = Folder(c.target, source);
    EXPECT_EQ(Name(j.place), std::string(Name(c.place))) << c.what << ": " << j.reason;
    EXPECT_NE(j.reason.find(c.reasonHas), std::string::npos) << c.what << ": " << j.reason;
    EXPECT_EQ(j.reason.empty(), c.place == TargetPlace::Apart) << c.what;
  }
}

TEST_F(MadeUpStorage, AFolderOnTheSourceVolumeOrTakingItsFreeSpaceIsAsked) {
  TiedDrivers();
  // The source is a volume now: its free space holds its deleted files.
  const SourceStorage source = Source("/dev/sdc1");
  using P = TargetPlace;
  const Case cases[] = {
      {"the volume itself", "/media/c/Recovered", P::OnSource, "/dev/sdc1"},
      {"a volume in a file stored on it", "/media/big", P::OnSource, "free space of the source"},
      {"an unrelated volume", "/media/other", P::Apart},
      {"a swap area on the same disk, apart from the volume", "/media/ram", P::Apart},
  };
  for (const Case& c : cases) {
    const TargetJudgement j = Folder(c.target, source);
    EXPECT_EQ(Name(j.place), std::string(Name(c.place))) << c.what << ": " << j.reason;
    EXPECT_NE(j.reason.find(c.reasonHas), std::string::npos) << c.what << ": " << j.reason;
  }
  // A tmpfs that swaps onto the source's disk where the source is: the source is the whole disk.
  EXPECT_EQ(Folder("/media/ram", Source("/dev/sdb")).place, TargetPlace::OnSource);
}

TEST_F(MadeUpStorage, EveryDiskThatReachesTheSourceIsRefusedAsATargetDisk) {
  TiedDrivers();
  const SourceStorage source = Source("/dev/loop5");
  using P = TargetPlace;
  const Case cases[] = {
      {"a loop device over the image at an offset", "/dev/loop6", P::OnSource, "/dev/loop6"},
      {"a loop device over a file inside a FUSE mount of the image", "/dev/loop9", P::OnSource,
       "/media/ntfs"},
      {"the disk that holds the image file", "/dev/sda", P::OnSource, "holds the file"},
      {"a map over the alias", "/dev/dm-0", P::OnSource, "/dev/loop6"},
      {"a loop device over the plain copy", "/dev/loop8", P::Apart},
      {"an unrelated disk", "/dev/sdb", P::Apart},
      {"a network block device", "/dev/nbd0", P::Unknown, "/dev/nbd0"},
      {"a loop device whose file is gone", "/dev/loop10", P::Unknown, "gone.img"},
      {"a name no device has", "/dev/sdz", P::Unknown, "sdz"},
  };
  for (const Case& c : cases) {
    const TargetJudgement j = TargetDisk(c.target, source);
    EXPECT_EQ(Name(j.place), std::string(Name(c.place))) << c.what << ": " << j.reason;
    EXPECT_NE(j.reason.find(c.reasonHas), std::string::npos) << c.what << ": " << j.reason;
  }
  // Read-only is the kernel's word on the device, apart from where it lies.
  MapDeviceToFile("\\\\.\\PhysicalDrive6", m_Root + "/dev/loop11");
  MapDeviceToFile("\\\\.\\PhysicalDrive7", m_Root + "/dev/loop8");
  EXPECT_TRUE(TargetDiskReadOnly("\\\\.\\PhysicalDrive6"));
  EXPECT_FALSE(TargetDiskReadOnly("\\\\.\\PhysicalDrive7"));
}

// Where the kernel does not tie /dev/fuse to its connection, the driver is found by the mount
// point its arguments name, in whatever form, and one found by nothing leaves the mount unknown.
TEST_F(MadeUpStorage, WithoutTheKernelsTieTheDriverIsFoundByItsArguments) {
  const SourceStorage source = Source("/dev/loop5");
  struct Driven {
    const char* what;
    std::vector<std::string> args;
    TargetPlace place;
  } const cases[] = {
      {"an absolute mount point",
       {"fusefat", "-o", "rw+", "/images/src.img", "/media/fat"},
       TargetPlace::OnSource},
      {"a relative mount point", {"fusefat", "-o", "rw+", "src.img", "fat"}, TargetPlace::OnSource},
      {"a relative path of two parts", {"fusefat", "src.img", "media/fat/"}, TargetPlace::OnSource},
      {"arguments that name another mount",
       {"fusefat", "src.img", "/media/fat2"},
       TargetPlace::Unknown},
  };
  for (const Driven& c : cases) {
    fs::remove_all(m_Root + "/proc/4101");
    Driver(4101, c.args, {"/images/src.img"}, 0);
    const TargetJudgement j = Folder("/media/fat", source);
    EXPECT_EQ(Name(j.place), std::string(Name(c.place))) << c.what << ": " << j.reason;
  }
}

TEST_F(MadeUpStorage, ASourceWhoseStorageCannotBeFollowedLeavesEveryTargetUnknown) {
  TiedDrivers();
  const SourceStorage source = Source("/dev/nbd0");
  for (const char* folder : {"/media/other", "/media/clone"}) {
    const TargetJudgement j = Folder(folder, source);
    EXPECT_EQ(j.place, TargetPlace::Unknown) << folder;
    EXPECT_NE(j.reason.find("the source"), std::string::npos) << j.reason;
  }
  // A source image whose own file system cannot be followed: a folder, which takes only free
  // space, is still told apart; a disk, which could hold the image, is not.
  File("/media/share/remote.img", 4096 * 512);
  const SourceStorage remote = Source("/media/share/remote.img");
  EXPECT_EQ(Folder("/media/other", remote).place, TargetPlace::Apart);
  EXPECT_EQ(TargetDisk("/dev/sdb", remote).place, TargetPlace::Unknown);
}

TEST_F(MadeUpStorage, ALoopThatLeadsBackToItselfEndsUnknown) {
  Loop("loop13", "/media/loopy/self.img", 0, 0, 4096);
  Mount("/media/loopy", "ext4", "/dev/loop13");
  File("/media/loopy/self.img", 4096 * 512);
  const TargetJudgement j = Folder("/media/loopy", Source("/dev/loop5"));
  EXPECT_EQ(j.place, TargetPlace::Unknown);
  EXPECT_NE(j.reason.find("leads back to itself"), std::string::npos) << j.reason;
}

TEST(MountTable, OverlayFoldersAndEscapes) {
  const auto table = ParseMountTable(
      "40 1 0:51 / /media/my\\040ov rw,relatime shared:1 - overlay overlay "
      "rw,lowerdir=/a\\134:b:/c,upperdir=/u\\054p,workdir=/w\n"
      "bad line\n");
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].mountPoint, "/media/my ov");
  EXPECT_EQ(table[0].type, "overlay");
  EXPECT_EQ(MountOptionValues(table[0].superOptions, "lowerdir"),
            (std::vector<std::string>{"/a:b", "/c"}));
  EXPECT_EQ(MountOptionValues(table[0].superOptions, "upperdir"),
            (std::vector<std::string>{"/u,p"}));
  EXPECT_TRUE(MountOptionValues(table[0].superOptions, "upper").empty());
}

}  // namespace
