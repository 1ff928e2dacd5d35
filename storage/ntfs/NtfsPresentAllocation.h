// What an NTFS volume as it is now says is in use: which FILE records (the $BITMAP of its present
// $MFT) and which clusters (its $Bitmap), read through its present boot sector. A record found by
// its signature that is not one of the present records in use is older than the volume's present
// state (deleted since, or written before the volume was formatted again); a cluster of its data
// that the present $Bitmap gives to a file holds that file's bytes now, not its own.
//
// The $Bitmap is streamed into a ClusterMap (storage/ClusterMap.h) whatever its size, through the
// present $MFT even when that has an attribute list. What cannot be read is unknown there, never
// free: a sector of the bitmap that does not read leaves its clusters unknown, and a record 0 or 6
// that does not read whole leaves the whole volume unknown.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "storage/ClusterMap.h"
#include "storage/ntfs/NtfsRunList.h"

// Which FILE records the present $MFT holds in use.
struct NtfsPresentAllocation {
  bool known = false;  // the $MFT's runs and its $BITMAP were read
  uint64_t firstSector = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t recordSectors = 0;
  NtfsRunArrays mftRuns;             // the present $MFT's runs
  std::vector<std::byte> mftBitmap;  // bit n set: record n is in use
};

// Where a volume's boot sector cannot place its $MFT, the record 0 its records were found to have
// (a search for records): the sector it lies at and the sectors per record.
struct NtfsFoundMft {
  uint64_t sector = 0;
  uint32_t recordSectors = 0;
};

// Reads the present state of the volume whose boot sector lies at volume.firstSector: the boot
// sector must be an NTFS one of volume.sectorsPerCluster; its $MFT record (the "FILE" record
// numbered 0 where the boot sector places it, with its attribute list) gives the $MFT's runs and
// its $BITMAP, and record 6 ($Bitmap) the cluster bitmap, which goes into map on a grid of the
// volume's clusters from its first sector (SetAllocationGrid is called here). A boot sector too
// damaged to place the $MFT leaves it to `found`, when given, with the grid up to volume.endSector.
// False, with every sector of map unknown, when neither places a record 0 that reads whole, or
// record 6 cannot be read as such; the records' part of the result is known only when record 0
// and its $BITMAP were read.
bool NtfsReadPresentAllocation(std::string_view device, const NtfsVolume& volume,
                               NtfsPresentAllocation& records, ClusterMap& map,
                               std::optional<NtfsFoundMft> found = std::nullopt);

// The record 0 of a live $MFT among records found at their sectors: one that carries the number 0
// and whose $DATA starts at the very sector it lies at (a copy in $MFTMirr, or one of an $MFT
// formatted over since, starts elsewhere). Nothing unless exactly one sector does.
std::optional<NtfsFoundMft> NtfsFindLiveMft(std::string_view device, const NtfsVolume& volume,
                                            uint32_t recordSectors,
                                            const std::vector<uint64_t>& recordZeroSectors);

// Only the records part of NtfsReadPresentAllocation, by the volume's boot sector: which FILE
// records its present $MFT holds in use. False when that cannot be read whole (records.known).
bool NtfsReadPresentRecords(std::string_view device, const NtfsVolume& volume,
                            NtfsPresentAllocation& records);

// True when `record`, read as record n through the present $MFT, is one it holds in use: its
// $BITMAP says so, the record's own flags do, and it carries that number (or none). False
// whenever the present records are not known.
bool NtfsIsPresentRecordNumber(const NtfsPresentAllocation& present, bo::Bytes record, uint64_t n);

// True when the present $MFT's $BITMAP holds record n in use (false when the records are not
// known): the present $Bitmap then gives the clusters of whatever record n holds.
bool NtfsPresentRecordInUse(const NtfsPresentAllocation& present, uint64_t n);

// The number of the record whose place in the present $MFT (its runs, as read) starts at
// `sector`; nothing when none does.
std::optional<uint64_t> NtfsMftSlotAt(const NtfsPresentAllocation& present, uint64_t sector);

// True when the FILE record found at `sector` lies in the present $MFT at a record's place and
// carries that record's number (or none): a record the volume wrote there, in use or not. One of
// another volume that lies there carries the number it had in its own.
bool NtfsIsRecordOf(const NtfsPresentAllocation& present, bo::Bytes record, uint64_t sector);

// True when the FILE record found at `sector` is a record of the present $MFT that is in use: the
// present $MFT's runs place a record there, in use in its $BITMAP, and the record carries that
// number (a record too old to carry one is placed by its sector alone; the number the scan gave
// it is not needed, as a scan may give $MFT another).
bool NtfsIsPresentRecord(const NtfsPresentAllocation& present, bo::Bytes record, uint64_t sector);
