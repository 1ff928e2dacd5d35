// Where bytes lie, followed all the way down from what the program reads or writes (a device, a
// file, a folder) to the disks, files and memory at the bottom: a folder to the file system that
// holds it; a file system to its device, or for FUSE to what its driver has open, for an overlay
// to its folders, for a tmpfs to memory and the swap areas; a partition to its disk at its start;
// a loop device to its file (or device) at its offset, and that file on to the file system that
// holds it; a device-mapper or RAID map to the devices under it. Two things whose ranges meet on
// one store show the same bytes, however they were set up. What cannot be followed is said with
// its reason, never taken for storage of its own.
//
// Everything is read from the system root (platform/DeviceNamespace.h): its sysfs, its mount
// table, its /proc and its device nodes, so tests lay out a made-up one. Under a made-up root a
// file system is found by where its path lies in the root's mount table (the machine's own device
// numbers mean nothing there); what lies outside the root, and everything without a root, is not
// the machine's as far as the program can look: a file system there is known by its number only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint64_t kToTheEnd = UINT64_MAX;

// A run of bytes of one store at the bottom.
struct BackingRange {
  // "disk:sda" a whole disk; "file:<device>:<inode>" a plain file; "memory:<major:minor>" a
  // tmpfs; "fs:<device>" a file system known by its number only; "served:<name>" a test's device.
  std::string store;
  uint64_t offset = 0;  // first byte in the store
  uint64_t length = 0;  // bytes; kToTheEnd when the size is not known
  std::string via;      // how it was reached, for the user: "/mnt/x (fuse.fusefat) → /srv/a.img"
  bool operator==(const BackingRange& o) const {
    return store == o.store && offset == o.offset && length == o.length;
  }
};

struct StorageTrace {
  std::vector<BackingRange> bytes;  // the bytes it shows, or where files written into it land
  // The file systems holding the files among bytes, followed down in turn: the files' bytes lie
  // somewhere in them, and writing into such a file may take any of their free space.
  std::vector<BackingRange> space;
  std::string unknown;       // where following bytes stopped, and why; empty when nothing did
  std::string spaceUnknown;  // the same for space
};

// Whether the trace is of what is read (an overlay's files may lie in any of its folders) or of
// what is written (an overlay writes only into its upper and work folders).
enum class TraceFor { Reading, Writing };

// The block device of kernel name name ("loop6", "sda1", "dm-0").
StorageTrace TraceBlockDevice(const std::string& name, TraceFor purpose);

// An operating-system path: a block device node (followed as above) or a plain file.
StorageTrace TracePath(const std::string& osPath, TraceFor purpose);

// Where files written into folder land (its nearest existing parent's, for a folder not made yet).
StorageTrace TraceFolder(const std::string& folder);

// The first range of a that shares at least one byte of one store with a range of b; nullptr when
// none does.
const BackingRange* FirstOverlap(const std::vector<BackingRange>& a,
                                 const std::vector<BackingRange>& b);

// Whether the kernel holds the block device at osPath read-only (its sysfs "ro"); false for
// anything else, and when it cannot be told.
bool BlockDeviceReadOnly(const std::string& osPath);
