// The worker of "Partition Data Recovery" on FAT: a search of a sector range for the FAT file
// systems it holds, whether their partition table and boot sectors survive or not.
//
// First pass (g_PartitionPass 0, which it makes 1): every sector of g_SourceStartSector ..
// g_SourceEndSector is looked at once. FAT16 and FAT32 boot sectors become boot candidates (their
// sectors and those of NTFS boot sectors are kept in volumeBootSectors) and
// directory clusters (a "." and a ".." entry) become found directories; sectors of directory
// entries that open no folder are kept (fatDirectorySectors) for the folders' later clusters. A
// candidate whose geometry places found directories exactly at their own clusters becomes a file
// system; found directories left over are paired, and two that agree on a cluster size and a
// cluster-0 sector make a file system without a boot sector, which takes every other directory
// that fits it.
// The result is the partition list and, per found directory, the file system it belongs to.
//
// Second pass (g_PartitionPass 1): the file system the user chose (chosenFileSystem, checked
// against the number found) is dumped into the folder list and the formatted scan names its
// folders and makes its files, on the same worker.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/records/ResultRecords.h"
#include "engine/worker/ScanJob.h"

inline constexpr std::string_view kFatSearchingBootSectorsStep =
    "Step 1/5 :- Searching Boot Sectors/Sub-Directories. Please Wait...";
inline constexpr std::string_view kFatAnalysingPhase1Step =
    "Step 2/5 :- Analysing File System(Phase 1). Please Wait...  ";
inline constexpr std::string_view kFatAnalysingPhase2Step =
    "Step 3/5 :- Analysing File System(Phase 2). Please Wait...  ";

// Ends: PassDone after the first pass (also when it was stopped: what it found is listed);
// after the second pass as FatFormattedScanThread ends, or Finished with a scan log loaded;
// Cancelled when the user went back; Failed when no search buffer could be had, or when the chosen
// file system is not one of those found.
ScanEnd FatPartitionScanThread(ScanJob& job);

// The values of a FAT16 or FAT32 boot sector s at sector t as a candidate, or false when they do
// not describe a volume that can hold clusters (a cluster size of 0 or not a power of two, or a
// cluster 0 that would lie before the disk's first sector). The root's whole sectors only, as the
// search always took them.
bool ReadFatBootCandidate(std::span<const std::byte> s, uint64_t t, bool fat32,
                          uint32_t sectorBytes, FatBootCandidate& c);

// The first pass alone, on the source globals: the three steps above, from fresh counts and lists.
// Returns PassDone, Cancelled or Failed.
ScanEnd FatPartitionFirstPass(ScanJob& job);
