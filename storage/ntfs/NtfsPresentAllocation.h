// What an NTFS volume as it is now says is in use: which FILE records (the $BITMAP of its present
// $MFT) and which clusters (its $Bitmap), read through its present boot sector. A record found by
// its signature that is not one of the present records in use is older than the volume's present
// state (deleted since, or written before the volume was formatted again); a cluster of its data
// that the present $Bitmap gives to a file holds that file's bytes now, not its own. The link
// from such a record to its clusters is therefore checked, as an extension's link to its base is,
// against what the other side says.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "storage/ntfs/NtfsRunList.h"

// Most bytes of a cluster bitmap read (a 2 TiB volume of 4 KiB clusters); a larger volume is left
// unchecked rather than read whole.
inline constexpr uint64_t kNtfsMaxClusterBitmapBytes = 64ull << 20;

struct NtfsPresentAllocation {
  bool known = false;  // both bitmaps were read
  uint64_t firstSector = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t recordSectors = 0;
  NtfsRunArrays mftRuns;                 // the present $MFT's runs
  std::vector<std::byte> mftBitmap;      // bit n set: record n is in use
  std::vector<std::byte> clusterBitmap;  // bit c set: cluster c is in use
};

// Reads the present state of the volume whose boot sector lies at volume.firstSector: the boot
// sector must be an NTFS one of volume.sectorsPerCluster; its $MFT record (the "FILE" record
// numbered 0 where the boot sector places it) gives the $MFT's runs and its $BITMAP, and record 6
// ($Bitmap) the cluster bitmap. known is false when any of that cannot be read.
NtfsPresentAllocation NtfsReadPresentAllocation(std::string_view device, const NtfsVolume& volume);

// The present allocation of the volume, read on first use and kept until ResetMftMap.
const NtfsPresentAllocation& NtfsPresentAllocationOf(std::string_view device,
                                                     const NtfsVolume& volume);
void ResetNtfsPresentAllocation();

// True when the FILE record found at `sector` is a record of the present $MFT that is in use: the
// present $MFT's runs place a record there, in use in its $BITMAP, and the record carries that
// number (a record too old to carry one is placed by its sector alone; the number the scan gave
// it is not needed, as a scan may give $MFT another).
bool NtfsIsPresentRecord(const NtfsPresentAllocation& present, bo::Bytes record, uint64_t sector);

// Cuts runs (absolute sectors, in file order) before the first sector that lies in a cluster the
// present $Bitmap marks in use; a sparse run holds no cluster and is kept. Returns true when it
// cut anything.
bool NtfsCutRunsAtClaimedClusters(const NtfsPresentAllocation& present, NtfsRunArrays& runs);
