// Where the Linux layer finds the disks and volumes that stand behind the program's device names:
// whole disks from /sys/block, mounted block-device volumes from /proc/self/mountinfo. The parsing
// takes its inputs as arguments so that it can be tested on made-up trees and texts.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which disks get the program's ten disk slots when more are attached: the machine's own disks
// first, then loop devices that hold a partition table or a FAT or NTFS volume, then the other
// loop devices.
enum class DiskRank { MachineDisk = 0, ReadableLoop = 1, OtherLoop = 2 };

// A whole disk under /sys/block, with what its slot is decided by.
struct WholeDisk {
  std::string name;  // "sda", "loop3"
  DiskRank rank = DiskRank::MachineDisk;
  // Tells this disk from one attached later under the same node name: the kernel's disk
  // sequence number where it has one, else the serial number or the file behind a loop device.
  std::string medium;
  std::optional<uint64_t> diskSequence;  // grows with every attach (Linux 5.15 on)
};

// The whole disks under sysBlockRoot (normally "/sys/block") that the program may list: sd*,
// vd*, hd*, xvd*, nvme*n* and mmcblk* disks (never their partitions) and the loop devices that
// may hold the user's disk: those with a backing file that holds no squashfs image (a snap
// package). ram, zram, sr, dm and md are left out. In the order in which they take free slots:
// by rank; the machine's disks by name, the loop devices the most recently attached first.
// platform/DiskSlots.h gives them their slots.
//
// systemRoot is the folder that stands for "/" where what lies behind a loop device is looked at:
// its mount table, the udev database and, only where neither tells (no udev record of the device),
// the first sector of its backing file, all of which a user without the rights to read the device may read; the device
// itself is never opened. Empty, nothing but sysfs is read. A backing file that does not answer
// within kBackingFileAnswerTime (another user's image on storage that stopped answering) leaves
// its loop device's content unknown; its read goes on, apart, without holding up the listing.
std::vector<WholeDisk> FindWholeDisks(const std::string& sysBlockRoot,
                                      const std::string& systemRoot = {});
inline constexpr std::chrono::milliseconds kBackingFileAnswerTime{500};

// True for a kernel block-device name that is a whole disk of a kind the program lists.
bool IsListedDiskName(std::string_view name);

struct MountedVolume {
  std::string mountPoint;  // unescaped
  std::string device;      // "/dev/..." source of the mount
  std::string type;        // the file-system type as the mount names it ("ext4", "fuseblk.ntfs-3g")
  std::string deviceNumber;  // "major:minor" of the mounted device
};

// True for a mount type that is a file system kept on a disk: one the program reads or can name
// (FAT, NTFS, exFAT, the ext family, ...), FUSE file systems on a block device included. Memory,
// kernel, network and package (squashfs) file systems are not.
bool IsDiskFileSystemType(std::string_view type);

// The volumes of a mountinfo text: mounts of a block device ("/dev/..." sources) with a disk file
// system, one entry per device (its first mount point), in the order in which they receive drive
// letters: the volume mounted at "/" first, the others sorted by mount point. At most 24 (C: to
// Z:).
std::vector<MountedVolume> ParseMountedVolumes(std::string_view mountinfo);

// What sysfs tells about a disk or partition without opening it, so that a disk the user may not
// open is still listed with its size and model.
struct DiskFacts {
  uint64_t sizeBytes = 0;
  uint32_t logicalSectorSize = 512;
  bool removable = false;
  std::string model;  // vendor and model without their blank padding; a loop device's backing
                      // file name; empty when sysfs has neither
};

// The facts of the block device `name` under sysBlockRoot (normally "/sys/block"): a whole disk
// in its own folder, or a partition in its disk's folder, which then gives the sector size, the
// removable flag and the model. Nothing when the device is unknown or has no size (a card reader
// without a card). sysfs counts size in 512-byte units whatever the sector size.
std::optional<DiskFacts> ReadDiskFacts(const std::string& sysBlockRoot, const std::string& name);

// What sysfs tells about the medium now behind the block device `name` under sysBlockRoot, so
// that a disk swapped under the same node name is told from the one chosen: the disk sequence
// number (Linux 5.15 and later; 0 without), the disk's WWID or serial number, and a loop device's
// backing file path as sysfs shows it. A partition gives its disk's. Nothing when the device is
// unknown.
struct DiskMedium {
  uint64_t diskSequence = 0;
  std::string serial;
  std::string backingFile;
};
std::optional<DiskMedium> ReadDiskMedium(const std::string& sysBlockRoot, const std::string& name);
