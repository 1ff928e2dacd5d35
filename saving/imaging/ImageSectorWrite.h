// The disk-image worker's one writer of blocks, beside the target globals it reads
// (saving/imaging/ImageGlobals.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "storage/SectorIo.h"

// Writes one block of the disk-image worker: into stream at sector × the sector size of the source
// read in force when g_ImageToDisk is 0, or onto the target disk at sector when it is 1: through
// heldDisk, the target the worker holds open for its run (unsynced), or without one through
// WriteSectors (storage/SectorIo.h) onto g_DevicePaths[g_ImageTargetDisk]. Returns 1 or 0.
int WriteImageSectors(std::span<const std::byte> data, uint32_t count, int64_t sector,
                      std::FILE* stream, TargetDiskWriter* heldDisk);
