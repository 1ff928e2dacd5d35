// The disk slots on a made-up machine whose loop devices come and go while the program runs: a
// disk keeps its DiskN while it stays attached, a disk attached later takes a free slot, and when
// more than ten are attached the machine's disks, then the loop devices that hold a partition
// table or a volume the program reads, are the ones listed. Package images (squashfs) never are,
// whether their file is still there or not, and a user without the rights to read the devices
// gets the same listing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/DeviceNamespace.h"
#include "platform/DiskSlots.h"
#include "platform/LinuxDisks.h"
#include "tests/core/storage/StorageTestUtil.h"

namespace {

namespace fs = std::filesystem;

enum class Content { FatVolume, PartitionTable, RandomBytes, Squashfs };

std::string FirstBytes(Content content, int seed) {
  std::string bytes(4096, '\0');
  switch (content) {
    case Content::FatVolume:
      bytes.replace(0, 11, "\xEB\x3C\x90MSDOS5.0");
      bytes.replace(54, 5, "FAT16");
      bytes[510] = '\x55';
      bytes[511] = '\xAA';
      break;
    case Content::PartitionTable:
      bytes[446 + 4] = '\x0C';  // one FAT32 partition
      bytes[510] = '\x55';
      bytes[511] = '\xAA';
      break;
    case Content::RandomBytes:
      for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + static_cast<size_t>(seed) * 7919) % 251);
      break;
    case Content::Squashfs:
      bytes.replace(0, 4, "hsqs");
      break;
  }
  return bytes;
}

// What udev writes about a device with that content when it appears.
std::string UdevRecord(Content content) {
  switch (content) {
    case Content::FatVolume:
      return "E:ID_FS_TYPE=vfat\nE:ID_FS_VERSION=FAT16\n";
    case Content::PartitionTable:
      return "E:ID_PART_TABLE_TYPE=dos\n";
    case Content::Squashfs:
      return "E:ID_FS_TYPE=squashfs\n";
    case Content::RandomBytes:
      break;
  }
  return "E:ID_SERIES=loop\n";
}

// A machine of the test's own, set as the system root: disks and loop devices as sysfs, the mount
// table and udev's database show them. Files behind loop devices are readable by root only.
class Machine {
 public:
  Machine() {
    fs::permissions(m_Dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    fs::create_directories(m_Dir.path() + "/sys/block");
    Write("/proc/self/mountinfo", "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n");
    SetSystemRoot(m_Dir.path());
  }
  ~Machine() { SetSystemRoot(""); }

  const std::string& Root() const { return m_Dir.path(); }

  void Write(const std::string& file, const std::string& text) const {
    fs::create_directories(fs::path(Root() + file).parent_path());
    std::ofstream(Root() + file, std::ios::binary) << text;
  }
  void AddDisk(const std::string& name) const { Write("/sys/block/" + name + "/size", "2048\n"); }
  // Loop device n over file, the kernel's sequence-th disk. A file deleted after the attach is
  // named so by sysfs and is no longer there to read.
  void Attach(int n, const std::string& file, uint64_t sequence, Content content,
              bool fileDeleted = false) const {
    const std::string sys = "/sys/block/loop" + std::to_string(n);
    Write(sys + "/loop/backing_file", file + (fileDeleted ? " (deleted)" : "") + "\n");
    Write(sys + "/diskseq", std::to_string(sequence) + "\n");
    Write(sys + "/size", "8\n");
    Write(sys + "/dev", "7:" + std::to_string(n) + "\n");
    Write("/run/udev/data/b7:" + std::to_string(n), UdevRecord(content));
    if (!fileDeleted) {
      Write(file, FirstBytes(content, n));
      fs::permissions(Root() + file, fs::perms::owner_read | fs::perms::owner_write);
    }
  }
  void Detach(int n) const {
    const std::string sys = Root() + "/sys/block/loop" + std::to_string(n);
    fs::remove_all(sys + "/loop");
    std::ofstream(sys + "/size") << "0\n";
    fs::remove(Root() + "/run/udev/data/b7:" + std::to_string(n));
  }
  // Loop device n mounted at `at` as a file system of that type.
  void Mount(int n, const std::string& type, const std::string& at) const {
    std::ofstream(Root() + "/proc/self/mountinfo", std::ios::app)
        << 40 + n << " 22 7:" << n << " / " << at << " ro - " << type << " /dev/loop" << n
        << " ro\n";
  }

  // The node behind Disk0 to Disk9, "-" for a free slot.
  std::string Slots() const {
    std::string text;
    for (int n = 0; n < 10; ++n) {
      const auto node = ResolveDevicePath("\\\\.\\PhysicalDrive" + std::to_string(n));
      if (!text.empty()) text += ' ';
      text += node ? fs::path(*node).filename().string() : "-";
    }
    return text;
  }

 private:
  storage_test::TempDir m_Dir;
};

// name:rank of every disk found, as one text.
std::string Found(const Machine& machine) {
  std::string text;
  for (const WholeDisk& disk : FindWholeDisks(machine.Root() + "/sys/block", machine.Root()))
    text += disk.name + ":" + std::to_string(static_cast<int>(disk.rank)) + " ";
  return text;
}

// What a user without rights finds on the machine, listed in a child process that has dropped
// root's rights; empty when it could not be run.
std::string FoundWithoutRights(const Machine& machine) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    const std::string text = Found(machine);
    const bool written =
        ::write(pipeEnds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  ::close(pipeEnds[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return {};
  return text;
}

TEST(DiskSlots, ADiskKeepsItsSlotWhileOthersComeAndGo) {
  Machine machine;
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* slots;
  };
  const Step steps[] = {
      {"the machine's disk and the user's FAT image",
       [&] {
         machine.AddDisk("sda");
         machine.Attach(0, "/home/me/fat.img", 10, Content::FatVolume);
       },
       "sda loop0 - - - - - - - -"},
      {"another program attaches nine loops over random bytes: the user's image stays Disk1, the "
       "newest take the free slots",
       [&] {
         for (int n = 1; n <= 9; ++n)
           machine.Attach(n, "/var/tmp/r" + std::to_string(n), 10 + static_cast<uint64_t>(n),
                          Content::RandomBytes);
       },
       "sda loop0 loop9 loop8 loop7 loop6 loop5 loop4 loop3 loop2"},
      {"package images are never listed: mounted, or not, with their file or after it was "
       "deleted (udev or the mount table names them)",
       [&] {
         machine.Attach(10, "/snap/a.snap", 20, Content::Squashfs);
         machine.Mount(10, "squashfs", "/snap/a/1");
         machine.Attach(11, "/snap/b.snap", 21, Content::Squashfs, true);
         machine.Attach(12, "/snap/c.snap", 22, Content::Squashfs, true);
         machine.Write("/run/udev/data/b7:12", "");
         machine.Mount(12, "squashfs", "/snap/c/1");
         machine.Attach(14, "/snap/d.snap", 24, Content::Squashfs);
       },
       "sda loop0 loop9 loop8 loop7 loop6 loop5 loop4 loop3 loop2"},
      {"a random loop is detached: the one left out takes its slot", [&] { machine.Detach(5); },
       "sda loop0 loop9 loop8 loop7 loop6 loop1 loop4 loop3 loop2"},
      {"the user attaches a partitioned image: the oldest random loop gives way",
       [&] { machine.Attach(5, "/home/me/mbr.img", 30, Content::PartitionTable); },
       "sda loop0 loop9 loop8 loop7 loop6 loop5 loop4 loop3 loop2"},
      {"the FAT image is detached: its slot is free for the random loop left out",
       [&] { machine.Detach(0); }, "sda loop1 loop9 loop8 loop7 loop6 loop5 loop4 loop3 loop2"},
      {"the FAT image is attached again: it takes the place of the oldest random loop",
       [&] { machine.Attach(13, "/home/me/fat.img", 31, Content::FatVolume); },
       "sda loop13 loop9 loop8 loop7 loop6 loop5 loop4 loop3 loop2"},
      {"a stick is plugged in: the machine's disks come first", [&] { machine.AddDisk("sdb"); },
       "sda loop13 loop9 loop8 loop7 loop6 loop5 loop4 loop3 sdb"},
      {"the newest random loop is detached: the newest of those left out takes its slot",
       [&] { machine.Detach(9); }, "sda loop13 loop2 loop8 loop7 loop6 loop5 loop4 loop3 sdb"},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(machine.Slots(), step.slots) << step.what;
    // Nothing changed, nothing moves.
    EXPECT_EQ(machine.Slots(), step.slots) << step.what << ", listed again";
  }

  // The machine's disks, the user's images, then the random loops newest first.
  const std::string found = Found(machine);
  EXPECT_EQ(found,
            "sda:0 sdb:0 loop13:1 loop5:1 loop8:2 loop7:2 loop6:2 loop4:2 loop3:2 loop2:2 "
            "loop1:2 ");
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to list the machine as a user without rights";
  // The files behind the loops are root's; the mount table and udev's database tell the same.
  EXPECT_EQ(FoundWithoutRights(machine), found);
}

// A machine that starts again (another system root) lists its disks afresh.
TEST(DiskSlots, AnotherMachineStartsWithFreeSlots) {
  {
    Machine machine;
    machine.AddDisk("sda");
    machine.Attach(3, "/home/me/a.img", 5, Content::RandomBytes);
    machine.Attach(4, "/home/me/b.img", 6, Content::RandomBytes);
    EXPECT_EQ(machine.Slots(), "sda loop4 loop3 - - - - - - -");
    machine.Detach(4);
    EXPECT_EQ(machine.Slots(), "sda - loop3 - - - - - - -");
  }
  Machine machine;
  machine.AddDisk("sda");
  machine.Attach(3, "/home/me/a.img", 5, Content::RandomBytes);
  EXPECT_EQ(machine.Slots(), "sda loop3 - - - - - - - -");
}

}  // namespace
