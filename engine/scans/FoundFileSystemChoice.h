// What choosing a found file system on the found-file-systems page does besides its fields: the
// node text that names the choice, and the volume geometry that the second pass then scans with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/FileSystemKind.h"

// "File System N - NTFS" when the source's file system is NTFS, else "File System N - " and the
// name of found file system N (1-based, list order); empty when there is no such file system.
std::string FoundFileSystemNodeText(int32_t n);

// Takes the geometry of found file system N into g_VolumeGeometry. NTFS: cluster size, cluster
// base (the start sector), sectors per FILE and per index record. FAT: the source's file system
// becomes the record's name and every FAT value comes from the record; a file system found without
// a boot sector first has its FATs searched for (the sectors that begin with a media byte FAT
// allows and 0xFF 0xFF before its cluster-0 sector, from 550 sectors before it for FAT16 and 30,000
// for FAT32, but not before the searched range's start), which also places its root; a missing root
// falls back to 32 sectors (FAT16) or cluster 2, a missing end to the source's end and a missing
// start to the cluster-0 sector. Without its FATs (FAT size 0) its files are still copied, from
// the clusters its folders place. Returns 1, or 0 when there is no file system N or its sectors
// lie beyond the 32 bits the volume geometry holds.
int TakeFoundFileSystem(int32_t n);

// A volume whose boot sector the range search met (g_ScanState.volumeBootSectors) though it found
// no file system there: a volume of root files only, whose folders tie nothing to it, or an NTFS
// volume met by the FAT search. Its sectors are those its boot sector gives.
struct VolumeMetByBootSector {
  uint64_t bootSector = 0;
  uint64_t endSector = 0;  // one past its last sector
  FileSystemKind kind = FileSystemKind::None;
};

// Those volumes, read on the source: each boot sector met that is not the first sector of a found
// file system, nor the backup copy a FAT32 one keeps of its own, and that still reads as a boot
// sector describing a volume.
std::vector<VolumeMetByBootSector> VolumesMetByBootSectorOnly();

// "the FAT16 volume at sector 4096"
std::string VolumeMetByBootSectorText(const VolumeMetByBootSector& v);
