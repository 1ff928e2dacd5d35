#include "engine/scans/FoundFileSystemChoice.h"

#include <algorithm>
#include <span>
#include <vector>

#include "engine/records/ScanState.h"
#include "engine/scans/FatPartitionScan.h"
#include "platform/ByteOrder.h"
#include "platform/TextCodec.h"
#include "storage/BootSector.h"
#include "storage/FatBootSector.h"
#include "storage/NtfsBootSector.h"
#include "storage/SectorIo.h"
#include "storage/SourceChoice.h"
#include "storage/SourceRead.h"
#include "storage/VolumeGeometry.h"

namespace {

PartitionRecord* FoundFileSystem(int32_t n) {
  if (n < 1) return nullptr;
  PartitionRecord* r = g_ScanState.partitionList.head;
  for (int32_t i = 1; r && i < n; ++i) r = r->next;
  return r;
}

// True when a sector begins as the first sector of a FAT does: a media byte FAT allows in the
// entry of cluster 0 and the end mark in that of cluster 1. A run of 0xFF bytes (erased flash)
// begins the same way and is no FAT.
bool BeginsLikeFat(std::span<const std::byte> sector) {
  if (sector.size() < 3 || !IsFatMediaByte(bo::Load8(sector, 0))) return false;
  if (bo::Load8(sector, 1) != 0xFF || bo::Load8(sector, 2) != 0xFF) return false;
  return std::any_of(sector.begin(), sector.end(),
                     [](std::byte b) { return b != std::byte{0xFF}; });
}

// The two FATs of a file system found without its boot sector: the first sector before its
// cluster area that begins like a FAT, and the next one that holds the same bytes (the second FAT
// is a copy of the first; a sector inside the first FAT whose entries are end marks begins like a
// FAT too, with the media byte 0xFF, but holds other entries). The search reaches back 550
// sectors (FAT16) or 30,000 (FAT32) from the cluster area, and no further than the start of the
// searched range: a volume that starts there keeps its FATs right after its boot sector.
void SearchFats(PartitionRecord& r, bool fat32) {
  const uint64_t base = r.clusterBase;
  const uint64_t back = fat32 ? 30000 : 550;
  const SourceRead source = CurrentSourceRead();
  const uint64_t floor = source.startSector > 0 ? static_cast<uint64_t>(source.startSector) : 0;
  const uint64_t from = std::max(base > back ? base - back : 0, floor);
  const uint64_t bytes = ReadSizeBytes(1);
  if (bytes == 0) return;
  std::vector<std::byte> sector(bytes), first;
  uint64_t found[2] = {0, 0};
  int count = 0;
  for (uint64_t s = from; s < base && count < 2; ++s) {
    if (ReadSectors(source.device, static_cast<int64_t>(s), 1, sector) == 0) continue;
    if (!BeginsLikeFat(sector) || (count == 1 && sector != first)) continue;
    if (count == 0) first = sector;
    found[count++] = s;
  }
  if (count < 2) return;
  r.fat1Start = found[0];
  r.fat2Start = found[1];
  r.fatSize = static_cast<uint32_t>(r.fat2Start - r.fat1Start);  // at most 30,000 apart
  r.rootStart = fat32 ? 2 : r.fat2Start + r.fatSize;
}

// The volume geometry holds 32-bit sectors; a file system placed beyond them cannot be scanned
// through it and is refused rather than cut.
bool Fits32(uint64_t v) {
  return v <= UINT32_MAX;
}

}  // namespace

std::string FoundFileSystemNodeText(int32_t n) {
  const PartitionRecord* r = FoundFileSystem(n);
  if (!r) return {};
  // Every file system found on NTFS is NTFS; a FAT one shows the text its record holds.
  const std::string type = CurrentSourceRead().fileSystem == FileSystemKind::Ntfs
                               ? std::string(FileSystemKindText(FileSystemKind::Ntfs))
                               : Utf16ToUtf8(r->Name());
  return "File System " + std::to_string(n) + " - " + type;
}

int TakeFoundFileSystem(int32_t n) {
  PartitionRecord* r = FoundFileSystem(n);
  if (!r) return 0;
  VolumeGeometry& g = g_VolumeGeometry;
  if (CurrentSourceRead().fileSystem == FileSystemKind::Ntfs) {
    if (!Fits32(r->startSector)) return 0;
    g.SectorsPerCluster = r->clusterSize;
    g.ClusterBaseSector = static_cast<uint32_t>(r->startSector);
    g.SectorsPerMftRecord = r->fileRecordSectors;
    g.SectorsPerIndexRecord = r->indexRecordSectors;
    return 1;
  }
  const FileSystemKind kind = r->Kind();
  if (r->fat1Start == 0 && (kind == FileSystemKind::Fat16 || kind == FileSystemKind::Fat32))
    SearchFats(*r, kind == FileSystemKind::Fat32);
  if (!Fits32(r->clusterBase) || !Fits32(r->fat1Start) || !Fits32(r->fat2Start) ||
      !Fits32(r->rootStart))
    return 0;
  g.ClusterBaseSector = static_cast<uint32_t>(r->clusterBase);
  ChangeSourceChoice([kind](SourceChoice& source) { source.fileSystem = kind; });
  g.Fat1StartSector = static_cast<uint32_t>(r->fat1Start);
  g.Fat2StartSector = static_cast<uint32_t>(r->fat2Start);
  g.ReservedSectors = r->reservedSectors;
  g.RootDirectorySectors =
      r->rootDirSectors == 0 && kind == FileSystemKind::Fat16 ? 32 : r->rootDirSectors;
  g.RootDirectory = r->rootStart == 0 ? 2 : static_cast<uint32_t>(r->rootStart);
  g.SectorsPerCluster = r->clusterSize;
  g.FatSizeSectors = r->fatSize;
  if (const int64_t end = CurrentSourceRead().endSector; r->endSector == 0 && end > 0)
    r->endSector = static_cast<uint64_t>(end);
  if (r->startSector == 0) r->startSector = r->clusterBase;
  return 1;
}

std::vector<VolumeMetByBootSector> VolumesMetByBootSectorOnly() {
  std::vector<VolumeMetByBootSector> out;
  const SourceRead source = CurrentSourceRead();
  const uint64_t bytes = ReadSizeBytes(1);
  if (bytes < 512) return out;
  // Whether a found file system starts at sector s, or has its cluster 0 at clusterBase (one
  // found by its folders has no start of its own until it is chosen).
  const auto startsOne = [](uint64_t s, uint64_t clusterBase) {
    for (const PartitionRecord* r = g_ScanState.partitionList.head; r; r = r->next)
      if (r->startSector == s || (clusterBase != 0 && r->clusterBase == clusterBase)) return true;
    return false;
  };
  std::vector<std::byte> sector(static_cast<size_t>(bytes));
  for (const uint64_t s : g_ScanState.volumeBootSectors) {
    if (s > uint64_t{INT64_MAX} || startsOne(s, 0)) continue;
    // The page asks this while a person picks a volume: a sector that no longer reads is left
    // out rather than asked about again, and is not counted as unread.
    if (ReadSectorsQuietly(source.device, static_cast<int64_t>(s), 1, sector) != 1 ||
        !HasBootSignature(sector))
      continue;
    VolumeMetByBootSector v;
    v.bootSector = s;
    if (HasNtfsOemId(sector)) {
      const NtfsBootSector b = ReadNtfsBootSector(sector);
      if (!IsBootClusterSize(b.sectorsPerCluster) || b.totalSectors > UINT64_MAX - s - 1) continue;
      v.kind = FileSystemKind::Ntfs;
      v.endSector = s + b.totalSectors + 1;  // its backup boot sector follows its last one
    } else {
      v.kind = FatKindByDigits(sector);
      FatBootCandidate c;
      if (!IsFatKind(v.kind) ||
          !ReadFatBootCandidate(sector, s, v.kind == FileSystemKind::Fat32,
                                static_cast<uint32_t>(bytes), c) ||
          c.endSector <= s)
        continue;
      // A FAT32 volume keeps a copy of its boot sector a few sectors on: that copy is the volume
      // found at the original, whose cluster 0 lies as many sectors before the copy's.
      const uint16_t backup = bo::LoadLe16(sector, 50);
      if (v.kind == FileSystemKind::Fat32 && backup != 0 && backup <= s &&
          c.clusterBase >= backup && startsOne(s - backup, c.clusterBase - backup))
        continue;
      v.endSector = c.endSector;
    }
    out.push_back(v);
  }
  return out;
}

std::string VolumeMetByBootSectorText(const VolumeMetByBootSector& v) {
  return "the " + std::string(FileSystemKindText(v.kind)) + " volume at sector " +
         std::to_string(v.bootSector);
}
