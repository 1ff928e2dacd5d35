// Where the structures of the chosen volume lie, read from its boot sector before a scan starts.
// Every later step finds the FATs, the root directory, the clusters, the $MFT and its mirror from
// these twelve values; the scan log stores them in this order.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "storage/FileSystemKind.h"

struct VolumeGeometry {
  uint32_t SectorsPerMftRecord;    // NTFS: sectors per FILE record
  uint32_t SectorsPerIndexRecord;  // NTFS: sectors per INDX record
  uint32_t MftStartSector;         // NTFS: absolute sector of $MFT record 0, 0 if not found
  uint32_t MftMirrorStartSector;   // NTFS: absolute sector of $MFTMirr, 0 if not found
  uint32_t SectorsPerCluster;      // all
  uint32_t FatSizeSectors;         // FAT: sectors per FAT
  uint32_t RootDirectory;          // FAT16: absolute first root sector; FAT32: root cluster
  uint32_t RootDirectorySectors;   // FAT16: root entries / 16; FAT32: 0
  uint32_t ReservedSectors;        // FAT: reserved sector count
  uint32_t ClusterBaseSector;      // cluster n starts at this + n × SectorsPerCluster (mod 2^32:
                                   // below the volume start it is kept as two's complement)
  uint32_t Fat1StartSector;        // FAT: absolute first sector of the first FAT
  uint32_t Fat2StartSector;        // FAT: absolute first sector of the second FAT
};

extern VolumeGeometry g_VolumeGeometry;

// Why the detection found no geometry. Each names the check that ended it; the fields of
// GeometryDetection say where and with which value.
enum class GeometryFault {
  None,                       // the geometry was read
  FileSystemNotRead,          // a file system whose geometry is not read (FAT12, none)
  SectorSizeNotRead,          // value: the source's sector size, not one the program reads
  StartOutOfRange,            // value: the start, below 0 or above kMaxSourceSector
  NoBootSignature,            // no 0x55 0xAA at sector, nor at otherSector (-1: none looked at)
  ClusterSizeNotPowerOfTwo,   // value: the sectors per cluster of the boot sector at sector
  NoReservedSectors,          // the reserved sector count of the boot sector at sector is 0
  NoFatSize,                  // the FAT size of the boot sector at sector is 0
  SectorSizeDiffers,          // value: the boot sector's bytes per sector; expected: the source's
  NoFatMediaByte,             // sector: the second FAT's first sector; value: its first byte
  PositionBeyondFields,       // value: a sector of the volume the 32-bit fields cannot hold
  FileRecordSizeImplausible,  // value: the FILE record size field of the boot sector at sector
  NoMftRecord,                // value: the $MFT cluster the boot sector at sector names
  IndexRecordTooLarge,        // value: the INDX record size field of the boot sector at sector
  OtherFileSystem,            // the boot sector at sector names another file system: value, a
                              // FileSystemKind
};

struct GeometryDetection {
  GeometryFault fault = GeometryFault::None;
  int64_t sector = -1;       // the boot sector (or FAT sector) the fault was found in
  int64_t otherSector = -1;  // NoBootSignature: the backup boot sector looked at as well
  int64_t value = 0;
  int64_t expected = 0;
  bool Found() const { return fault == GeometryFault::None; }
};

// Reads the boot sector of the chosen volume, as the source read in force on this thread names it
// (CurrentSourceRead(): its file system "FAT16", "FAT32" or "NTFS", start, end, sector size and
// device), and fills the fields of that file system in g_VolumeGeometry. Says why when it did not:
//   - any other file-system name ("FAT12" included) changes nothing;
//   - a FAT16 boot sector without the 0x55 0xAA signature, or a FAT boot sector whose sectors
//     per cluster is not a power of two, whose reserved count or FAT size is 0, or whose bytes
//     per sector differs from the source's sector size, clears all twelve fields, so that no scan
//     goes on with the geometry of an earlier volume;
//   - every other failure, a start above kMaxSourceSector and a position that does not fit the
//     32-bit fields change nothing.
// FAT32 falls back to the backup boot sector at start + 6, NTFS to the one at the volume's last
// sector (the end - 1: the end is one past the volume). A fault names the boot sector read last.
// The boot sectors are read through storage/FatBootSector.h and storage/NtfsBootSector.h.
GeometryDetection DetectVolumeGeometryWithReason();

// The same into g instead of g_VolumeGeometry: the layout the chosen volume's boot sector gives
// now, for a caller that reads with another one (a formatted volume read with the layout of its old
// folders).
GeometryDetection DetectVolumeGeometryInto(VolumeGeometry& g);

// The same for callers that need only whether: 1 when the geometry was read, 0 otherwise.
int DetectVolumeGeometry();

void ResetVolumeGeometry();

// A value of a geometry that was not just read from a boot sector (a scan log's, a found file
// system's) that no volume of the kind has, and that nothing may read with: sectors per cluster
// other than 0 or a power of two up to 128; for NTFS, a FILE record of more than 16 KiB or an index
// record of more sectors than a boot sector can name; for FAT12/16, a root folder of more entries
// than its 16-bit count holds. Fields the kind does not use are not looked at.
struct GeometryValueFault {
  std::string_view field;  // the value, in the words a refusal uses ("sectors per cluster")
  uint64_t value = 0;
};
std::optional<GeometryValueFault> ImplausibleGeometryValue(FileSystemKind kind,
                                                           const VolumeGeometry& g,
                                                           uint32_t bytesPerSector);
