// What a block device shows, followed down to the disk or file whose bytes it is: a partition to
// its disk at its start, a loop device to its backing file (or device) at its offset and within
// its size limit, a device-mapper or RAID map to the devices under it. Two names whose ranges meet
// on one disk or file show the same bytes, however they were set up. Everything is read from the
// system root (platform/DeviceNamespace.h): its sysfs, its mount table and its device nodes, so
// tests lay out a made-up one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr uint64_t kToTheEnd = UINT64_MAX;

// A run of bytes of one store at the bottom of a stack of devices.
struct BackingRange {
  std::string store;    // "disk:sda" for a whole disk, "file:<device>:<inode>" for a plain file
  uint64_t offset = 0;  // first byte in the store
  uint64_t length = 0;  // bytes; kToTheEnd when the size is not known
  bool operator==(const BackingRange&) const = default;
};

// The ranges behind the block device of kernel name `name` ("loop6", "sda1", "dm-0"). A map whose
// table sysfs does not show (device-mapper, RAID) counts each device under it whole. Empty when
// the system root's sysfs does not know the name.
std::vector<BackingRange> BackingOfBlockDevice(const std::string& name);

// The ranges behind an operating-system path: a block device node (followed as above) or a plain
// file (the file, whole). Empty when the path names neither.
std::vector<BackingRange> BackingOfPath(const std::string& osPath);

// The kernel name of the block device of the file system where path lies (its nearest existing
// parent for a path not made yet): the mount table's source for the file system's device number
// (so a FUSE mount of a block device names that device), else the device number's own entry in
// sysfs. Nothing for a file system of no block device (tmpfs, overlay, network).
std::optional<std::string> VolumeDeviceOf(const std::string& path);

// The ranges behind the file system where path lies (VolumeDeviceOf); empty for a file system of
// no block device.
std::vector<BackingRange> BackingOfFolder(const std::string& path);

// The block devices holding the file systems of the plain files among ranges, as their ranges:
// where in them a file's bytes lie is not known, so a write anywhere on them may destroy it.
std::vector<BackingRange> HoldersOfFiles(const std::vector<BackingRange>& ranges);

// The node of a kernel block-device name under the system root ("/dev/loop6" there); empty
// without a system root.
std::string BlockDeviceNode(const std::string& name);

// True when a range of a and a range of b share at least one byte of one store.
bool RangesOverlap(const std::vector<BackingRange>& a, const std::vector<BackingRange>& b);
