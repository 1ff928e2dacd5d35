// The cluster sizes an NTFS signature scan's own records witnessed for a volume
// (g_NtfsWrittenClusterSizes, storage/ntfs/NtfsWrittenLayout.h), which the copy reads records of an
// earlier format with, carried in a scan log so that after Load Log the copy makes the same checks
// as after the scan. The format has no field of its own for them: they go where the log's NTFS
// values leave a FAT field unused, the scan geometry's FAT size (for the volume at the log's start
// sector) and a found NTFS file system's FAT size (for the one at its start). Up to three sizes, in
// the order noted, one byte each (log2 of the sectors per cluster, plus 1) below a tag byte that no
// FAT size held in those fields ever has.
#pragma once

#include <cstdint>

// The slot's value for the sizes noted for the volume at firstSector; 0 when none was.
uint32_t WitnessedClusterSizesSlot(uint64_t firstSector);

// Notes the sizes a slot holds for the volume at firstSector; a value without the tag (a log
// written before, or the field's own value) notes nothing. Returns whether it held the tag.
bool NoteWitnessedClusterSizes(uint64_t firstSector, uint32_t slot);
