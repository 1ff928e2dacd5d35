// The partitions of one disk, one logical drive or one disk image, found through the first
// sector: a volume that starts right there, the MBR's primary slots, the chain of extended boot
// records, or a GUID partition table. Only FAT16, FAT32 and NTFS partitions are listed, in the
// order found, into the disk's block of g_DiskPartitions.
//
// Every read goes through ReadSectors on the disk's entry of g_DevicePaths (the disk image when
// g_DiskImageSource is set), one sector of g_BytesPerSector bytes at a time. Whatever a table
// holds, the walk ends: at most 26 partitions are listed, the extended chain stops at a link it
// has followed before and after 128 records, and the GPT walk looks at most at 1,024 entries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "storage/FileSystemKind.h"
#include "storage/partitions/DiskPartitions.h"

// Where the walk puts a node for each partition it lists when nodes are asked for: the source
// tree, under its current disk or disk-image node. Returns the node's handle.
class PartitionNodeSink {
 public:
  virtual ~PartitionNodeSink() = default;
  virtual uintptr_t AddPartitionNode(const std::string& text) = 0;
};

// "Partition - 3 ( NTFS )": number is 1-based.
std::string PartitionNodeText(int number, FileSystemKind kind);

// Enumerates disk (0 to 25) from sector (every caller passes 0). The block's count and names are
// cleared first, its entries' tree items kept, so a disk where nothing is recognised lists
// nothing rather than what the block held before. With addNodes and a sink each listed
// partition also gets a node (a volume without a table, and GPT partitions, only while
// g_SourceDriveLetter is 0). deviceSectors, when not 0, is the disk's length: a slot, record or
// LBA at or past it is skipped without being read. Returns 1 when the first sector carries the
// boot signature, 0 when it does not or the disk number is out of range.
int EnumDiskPartitions(int disk, uint32_t sector, bool addNodes, PartitionNodeSink* sink,
                       uint64_t deviceSectors = 0);

// The walk of EnumDiskPartitions over any reader of whole sectors, with what it found kept apart
// from g_DiskPartitions, so that a disk can be walked on a thread of its own and the result put
// in its block afterwards (ListWalkedPartitions).
struct WalkedPartitions {
  int result = 0;        // 1 when the first sector carries the boot signature
  DiskPartitions block;  // count, names and the entries' sectors; no tree items
  // Which partitions get a node where nodes are asked for: a volume without a table and GPT
  // partitions only where the walk was told so (the source is no logical drive).
  std::array<bool, kMaxListedPartitions> node{};
};

// Fills buffer (one sector) with the sector's bytes; a sector that could not be read is left as
// zeros.
using PartitionSectorReader = std::function<void(uint64_t sector, std::span<std::byte> buffer)>;

// With everyEntry, an entry of a file system the walk does not list (FAT12, an unknown type) is
// listed too, with the kind None.
WalkedPartitions WalkPartitions(const PartitionSectorReader& read, size_t sectorBytes,
                                uint64_t firstSector, uint64_t deviceSectors, bool volumeNodes,
                                bool everyEntry = false);

// Puts a walk's result into disk's block as EnumDiskPartitions does (count and names replaced,
// tree items of entries that get no node kept), with a node from sink for each partition the
// walk named when a sink is given.
void ListWalkedPartitions(int disk, const WalkedPartitions& walked, PartitionNodeSink* sink);

// The partitions the table of the disk read through `device` lists now, walked as
// EnumDiskPartitions walks them, into a block of the caller's: no node is added and no global
// block is written. Every entry is listed, one of a file system the walk does not list (FAT12, an
// unknown type) with the kind None.
DiskPartitions ReadDiskPartitions(std::string_view device, uint64_t deviceSectors = 0);
