// What a FAT volume as it is now gives away: the clusters its file allocation table does not hold
// free, and its own areas before the data area (boot and reserved sectors, the FATs, a FAT12/16
// root folder). Read into a ClusterMap (storage/ClusterMap.h), so that a deleted or older file
// whose clusters a live file now holds is known to hold that file's bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "storage/ClusterMap.h"
#include "storage/fat/FatVolume.h"

// Reads the table at volume.fat1Start entry by entry, in reads of many sectors, into map on the
// grid of the volume's clusters (SetAllocationGrid is called here): a cluster whose entry is not 0
// is allocated. A sector of the first table that cannot be read is taken from the second; when
// neither reads, the clusters its entries describe are unknown. The sectors from volumeStart (the
// boot sector) to the first data cluster are other data. A volume that is no FAT volume, or whose
// table is not known, leaves map without a grid and returns false. allocatedEnd, where given, is
// set to what FatAllocatedEnd (below) gives, from the same reads.
bool FatReadPresentAllocation(std::string_view device, const FatVolume& volume,
                              uint64_t volumeStart, ClusterMap& map,
                              uint32_t* allocatedEnd = nullptr);

// The same into a list of sector ranges for a volume found beside the one recovered: its own
// areas and every allocated cluster, merged into runs, go to map as other data; where its table
// cannot be read, its data area is unknown.
void FatMarkVolumeAsOtherData(std::string_view device, const FatVolume& volume,
                              uint64_t volumeStart, ClusterMap& map);

// One past the highest cluster the table at volume.fat1Start gives away, or whose entry neither
// copy of the table gave; 2 when there is none. A volume allocates its clusters in turn, from its
// format on, so every cluster below it was given to what the volume wrote since (or still is).
uint32_t FatAllocatedEnd(std::string_view device, const FatVolume& volume);
