// The cluster size an NTFS volume's records were written with. A volume formatted again with
// another cluster size keeps the old FILE records wherever the new format did not write, and their
// run lists count clusters of the old size: read with the new one, every run lands on other data.
// The records themselves tell the size they were written with:
//   - every non-resident attribute: its allocated size (64 bits at 40 of the piece from VCN 0) is
//     the clusters it maps (the highest VCN of its last piece + 1) times the cluster size;
//   - $MFT (record 0): the first cluster of its data, times the cluster size, is where it lies;
//   - $MFTMirr (record 1, after the mirror's copy of record 0): likewise for the mirror;
//   - $Boot (record 7): its data begins at cluster 0 and holds the boot sectors, so its own sizes
//     are a volume's;
//   - a directory: the first cluster of its $INDEX_ALLOCATION "$I30", times the cluster size, is
//     where the index block of VCN 0 that names the directory lies.
// Each of the last four places something by its first cluster and is checked there, besides its
// own sizes; a signature scan keeps what they tell for each volume it found
// (g_NtfsWrittenClusterSizes). A copy then reads a record's runs with the size its own sizes give
// only when that is the volume's present size or one of those (NtfsReadDataRunsAsWritten, in
// NtfsMftMap.h). Nothing is guessed: a file whose size no record confirms is not copied.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ByteOrder.h"

inline constexpr uint32_t kNtfsMftRecord = 0;
inline constexpr uint32_t kNtfsMftMirrorRecord = 1;
inline constexpr uint32_t kNtfsBootRecord = 7;

// The largest cluster NTFS writes (2 MiB) and its smallest (one sector).
inline constexpr uint64_t kNtfsMaxClusterBytes = 2 * 1024 * 1024;

// The cluster size in bytes that a non-resident attribute's header pieces give: allocated size
// (from the piece of VCN 0) over the clusters the pieces map (highest VCN + 1). Nothing when they
// do not divide into a power of two of at least one sector of sectorBytes and at most
// kNtfsMaxClusterBytes.
std::optional<uint64_t> NtfsClusterBytesOf(uint64_t allocatedSize, uint64_t highestVcn,
                                           uint64_t sectorBytes);

// What one of the records $MFT, $MFTMirr or $Boot says of the volume it was written for: its
// number (as the record carries it at 44), the first cluster of its unnamed $DATA and the cluster
// size its own sizes give.
struct NtfsLayoutWitness {
  uint32_t number = 0;
  uint64_t firstCluster = 0;
  uint64_t clusterBytes = 0;
  uint64_t recordBytes = 0;  // the record's own allocated size
};

// The witness a fixed-up FILE record is: record 0, 1 or 7 by the number it carries, whose unnamed
// $DATA is non-resident, maps from VCN 0 and gives a cluster size (NtfsClusterBytesOf). Nothing
// for any other record.
std::optional<NtfsLayoutWitness> NtfsReadLayoutWitness(bo::Bytes record, uint64_t sectorBytes);

// The same for a directory's FILE record (fixed up): the first cluster and the cluster size of
// its non-resident $INDEX_ALLOCATION "$I30" (number is 0, recordBytes its own size).
std::optional<NtfsLayoutWitness> NtfsReadIndexWitness(bo::Bytes record, uint64_t sectorBytes);
// The sectors per cluster such a directory's witness tells for a volume whose cluster 0 lies at
// firstSector, when its index block of VCN 0 was found at sector indxSector; 0 when it does not
// lie where the first cluster says.
uint32_t NtfsIndexWitnessedSectorsPerCluster(const NtfsLayoutWitness& w, uint64_t indxSector,
                                             uint64_t firstSector, uint64_t sectorBytes);

// The sectors per cluster the witness found at sector t tells for a volume whose cluster 0 lies at
// firstSector: $MFT when its first cluster lies at t, $MFTMirr when its first cluster lies one
// record before t (the mirror's copy of record 0), $Boot when its data begins at cluster 0 and t
// lies in the volume. 0 when it tells nothing for that volume (a copy in the other place, another
// volume's record).
uint32_t NtfsWitnessedSectorsPerCluster(const NtfsLayoutWitness& w, uint64_t t,
                                        uint64_t firstSector, uint64_t sectorBytes);

// A cluster size the records of the volume at firstSector were written with.
struct NtfsWrittenClusterSize {
  uint64_t firstSector = 0;
  uint32_t sectorsPerCluster = 0;
};
// Filled by the NTFS signature scan, read by the copy of what it found; emptied when a scan
// starts and by ResetNtfsWrittenClusterSizes.
extern std::vector<NtfsWrittenClusterSize> g_NtfsWrittenClusterSizes;
void ResetNtfsWrittenClusterSizes();
// Adds one, once.
void NoteNtfsWrittenClusterSize(uint64_t firstSector, uint32_t sectorsPerCluster);
// The sizes noted for the volume at firstSector, in the order they were noted.
std::vector<uint32_t> NtfsWrittenClusterSizesOf(uint64_t firstSector);
