#include "engine/scans/ScanEvidence.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "engine/records/ScanState.h"
#include "engine/scans/FatPartitionScan.h"
#include "engine/scans/FatPresentTree.h"
#include "storage/BootSector.h"
#include "storage/FatBootSector.h"
#include "storage/NtfsBootSector.h"
#include "storage/SectorIo.h"
#include "storage/SourceGlobals.h"
#include "storage/SourceRead.h"
#include "storage/VolumeGeometry.h"
#include "storage/fat/FatAllocation.h"
#include "storage/fat/FatChain.h"
#include "storage/fat/FatDirEntry.h"
#include "storage/fat/FatLongName.h"
#include "storage/ntfs/NtfsAttributes.h"
#include "storage/ntfs/NtfsCompressionUnits.h"
#include "storage/ntfs/NtfsMftMap.h"
#include "storage/ntfs/NtfsRecord.h"
#include "storage/ntfs/NtfsRunList.h"
#include "storage/ntfs/NtfsWrittenLayout.h"
#include "storage/partitions/PartitionEnum.h"

namespace {

// What the evidence was built from: when any of it differs, it is built again.
struct EvidenceKey {
  std::string device;
  int64_t startSector = 0;
  int64_t endSector = 0;
  FileSystemKind kind = FileSystemKind::None;
  VolumeGeometry geometry{};
  std::optional<VolumeGeometry> readGeometry;
  int32_t formatted = 0;
  int32_t partition = 0;
  int32_t chosen = 0;
  uint64_t generation = 0;
  uint32_t files = 0;
  uint32_t folders = 0;
  bool operator==(const EvidenceKey& o) const {
    return device == o.device && startSector == o.startSector && endSector == o.endSector &&
           kind == o.kind && std::memcmp(&geometry, &o.geometry, sizeof geometry) == 0 &&
           readGeometry.has_value() == o.readGeometry.has_value() &&
           (!readGeometry || std::memcmp(&*readGeometry, &*o.readGeometry, sizeof geometry) == 0) &&
           formatted == o.formatted && partition == o.partition && chosen == o.chosen &&
           generation == o.generation && files == o.files && folders == o.folders;
  }
};

EvidenceKey KeyNow() {
  const SourceRead read = CurrentSourceRead();
  EvidenceKey k;
  k.device = read.device;
  k.startSector = read.startSector;
  k.endSector = read.endSector;
  k.kind = g_ScanState.fileSystem;
  k.geometry = g_VolumeGeometry;
  k.readGeometry = g_ScanState.readGeometry;
  k.formatted = g_FormattedMode.load();
  k.partition = g_PartitionMode.load();
  k.chosen = g_ScanState.chosenFileSystem.load();
  k.generation = g_ScanState.listsGeneration.load();
  k.files = g_ScanState.fileCount.load();
  k.folders = g_ScanState.folderCount.load();
  return k;
}

struct Cached {
  std::optional<EvidenceKey> key;
  ScanEvidence evidence;
};
Cached g_Evidence;

const PartitionRecord* FoundFileSystem(int32_t n) {
  const PartitionRecord* r = g_ScanState.partitionList.head;
  for (int32_t i = 1; r && i < n; ++i) r = r->next;
  return n >= 1 ? r : nullptr;
}

// A found file system's layout, or a FAT boot sector's, as the volume geometry holds it.
template <typename Layout>
VolumeGeometry GeometryOf(const Layout& r, uint32_t sectorsPerCluster) {
  VolumeGeometry g{};
  g.SectorsPerCluster = sectorsPerCluster;
  g.ClusterBaseSector = static_cast<uint32_t>(r.clusterBase);
  g.Fat1StartSector = static_cast<uint32_t>(r.fat1Start);
  g.Fat2StartSector = static_cast<uint32_t>(r.fat2Start);
  g.FatSizeSectors = r.fatSize;
  g.ReservedSectors = r.reservedSectors;
  g.RootDirectory = static_cast<uint32_t>(r.rootStart);
  g.RootDirectorySectors = r.rootDirSectors;
  return g;
}
VolumeGeometry GeometryOf(const PartitionRecord& r) {
  return GeometryOf(r, r.clusterSize);
}
VolumeGeometry GeometryOf(const FatBootCandidate& c) {
  return GeometryOf(c, c.sectorsPerCluster);
}

// The partition number the FAT scans gave the folders of the lists: the chosen file system's in
// partition recovery, 0 otherwise (whatever an earlier scan left in chosenFileSystem).
int16_t FatListsPartition() {
  return g_PartitionMode.load() != 0 ? static_cast<int16_t>(g_ScanState.chosenFileSystem.load())
                                     : int16_t{0};
}

bool Overlap(uint64_t a0, uint64_t a1, uint64_t b0, uint64_t b1) {
  return a0 < b1 && b0 < a1;
}

// Another volume's map folded into this one: what it gives away is other data here, what it could
// not tell is unknown here.
void FoldIn(const ClusterMap& other, int64_t base, uint32_t spc, ClusterMap& map) {
  uint64_t from = 0;
  while (from < other.Clusters()) {
    if (!other.Allocated(from)) {
      ++from;
      continue;
    }
    uint64_t to = from + 1;
    while (to < other.Clusters() && other.Allocated(to)) ++to;
    const int64_t at = base + static_cast<int64_t>(from * spc);
    if (at >= 0) map.MarkOtherData(static_cast<uint64_t>(at), (to - from) * spc);
    from = to;
  }
}

// Another NTFS volume's present allocation, folded in as other data; what cannot be read of it
// makes its sectors unknown.
void MarkNtfsVolume(const std::string& device, uint64_t start, uint64_t end, uint32_t spc,
                    ClusterMap& map) {
  NtfsVolume v;
  v.firstSector = start;
  v.endSector = end;
  v.sectorsPerCluster = spc;
  ClusterMap theirs;
  NtfsPresentAllocation records;
  if (NtfsReadPresentAllocation(device, v, records, theirs))
    FoldIn(theirs, static_cast<int64_t>(v.firstSector), v.sectorsPerCluster, map);
  else if (end > start)
    map.MarkUnknown(start, end - start);
}

// The volume whose boot sector, read at sector s, lies inside the one recovered: its areas and its
// allocation as other data (what cannot be read of it, unknown).
void MarkVolumeOverAt(const std::string& device, uint64_t s, bo::Bytes boot, ClusterMap& map) {
  if (HasNtfsOemId(boot)) {
    const NtfsBootSector b = ReadNtfsBootSector(boot);
    const uint64_t end = s + b.totalSectors + 1;
    if (IsBootClusterSize(b.sectorsPerCluster) && end > s)
      MarkNtfsVolume(device, s, end, b.sectorsPerCluster, map);
    return;
  }
  const FileSystemKind kind = FatKindByDigits(boot);
  FatBootCandidate c;
  if (!IsFatKind(kind) || !ReadFatBootCandidate(boot, s, kind == FileSystemKind::Fat32,
                                                static_cast<uint32_t>(boot.size()), c))
    return;
  FatMarkVolumeAsOtherData(device, DescribeFatVolume(kind, GeometryOf(c)), s, map);
}

// The volumes the disk's partition table lists now that overlap [from, to) and do not start where
// the chosen volume does (`from`, or `start`, the sector of its boot sector), of either family
// (the search of the chosen one's family does not list the other's). Each gives its areas and
// allocation as other data; one whose layout cannot be read leaves its sectors unknown. When the
// table no longer lists the chosen volume, they were made over it by a new table, and every
// sector of theirs was theirs to write: what they wrote and freed since, in this life or in one
// before a format of their own, shows in nothing they keep, so none of their sectors is the chosen
// volume's own.
void MarkTableVolumes(const std::string& device, uint64_t from, uint64_t to, uint64_t start,
                      ClusterMap& map) {
  const DiskPartitions table = ReadDiskPartitions(device);
  const auto chosen = [&](const PartitionEntry& p) {
    return p.startSector == from || p.startSector == start;
  };
  bool chosenListed = false;
  for (int32_t i = 0; i < table.count; ++i)
    chosenListed = chosenListed || chosen(table.entries[static_cast<size_t>(i)]);
  for (int32_t i = 0; i < table.count; ++i) {
    const PartitionEntry& p = table.entries[static_cast<size_t>(i)];
    const FileSystemKind kind = table.names[static_cast<size_t>(i)];
    if (chosen(p) || p.endSector <= p.startSector || !Overlap(p.startSector, p.endSector, from, to))
      continue;
    if (!chosenListed) {
      const uint64_t first = std::max(p.startSector, from);
      map.MarkOtherData(first, std::min(p.endSector, to) - first);
      continue;
    }
    // Its layout as its boot sector gives it, read as the source page reads a chosen volume's.
    SourceRead volume = CurrentSourceRead();
    volume.startSector = static_cast<int64_t>(p.startSector);
    volume.endSector = static_cast<int64_t>(p.endSector);
    volume.fileSystem = kind;
    VolumeGeometry g{};
    bool read = false;
    {
      const SourceReadScope reading(volume);
      read = DetectVolumeGeometryInto(g).Found();
      if (read && IsFatKind(kind))
        FatMarkVolumeAsOtherData(device, DescribeFatVolume(kind, g), p.startSector, map);
    }
    if (read && kind == FileSystemKind::Ntfs)
      MarkNtfsVolume(device, p.startSector, p.endSector, g.SectorsPerCluster, map);
    if (!read) map.MarkUnknown(p.startSector, p.endSector - p.startSector);
  }
}

// Partition Data Recovery: every other file system found with its boot sector that overlaps the
// chosen one, and every volume the partition table lists over it, gives its areas and its
// allocation as other data.
void MarkOtherFileSystems(const std::string& device, int32_t chosen, ClusterMap& map) {
  const PartitionRecord* mine = FoundFileSystem(chosen);
  if (!mine) return;
  const uint64_t from = mine->startSector ? mine->startSector : mine->clusterBase;
  const uint64_t to = mine->endSector > from ? mine->endSector : UINT64_MAX;
  std::vector<uint64_t> starts;  // of the file systems found with a boot sector
  for (const PartitionRecord* r = g_ScanState.partitionList.head; r; r = r->next)
    if (r->startSector != 0) starts.push_back(r->startSector);
  int32_t n = 0;
  for (const PartitionRecord* r = g_ScanState.partitionList.head; r; r = r->next) {
    if (++n == chosen || r->startSector == 0 || r->startSector == mine->startSector) continue;
    if (!Overlap(r->startSector, r->endSector > r->startSector ? r->endSector : UINT64_MAX, from,
                 to))
      continue;
    const FileSystemKind kind = r->Kind();
    if (IsFatKind(kind)) {
      if (r->fat1Start == 0) continue;
      const FatVolume v = DescribeFatVolume(kind, GeometryOf(*r));
      FatMarkVolumeAsOtherData(device, v, r->startSector, map);
    } else if (kind == FileSystemKind::Ntfs) {
      MarkNtfsVolume(device, r->startSector, r->endSector, r->clusterSize, map);
    }
  }
  // Volumes whose boot sectors the search met inside the chosen one without tying folders to them
  // (a volume of root files only, an NTFS volume made over a FAT one) were written over it too.
  std::vector<std::byte> sector(ReadSizeBytes(1) ? ReadSizeBytes(1) : 512);
  for (const uint64_t s : g_ScanState.volumeBootSectors) {
    if (s <= from || s >= to || std::find(starts.begin(), starts.end(), s) != starts.end())
      continue;
    std::fill(sector.begin(), sector.end(), std::byte{0});
    if (ReadSectors(device, static_cast<int64_t>(s), 1, sector) != 1 || !HasBootSignature(sector))
      continue;
    MarkVolumeOverAt(device, s, sector, map);
  }
  // Where its boot sector lies: a FAT one's first FAT follows its reserved sectors, as the choice
  // of a FAT volume found at sector 0 gives it the cluster base for a start.
  const uint64_t boot =
      IsFatKind(mine->Kind()) && mine->fat1Start != 0 && mine->fat1Start >= mine->reservedSectors
          ? mine->fat1Start - mine->reservedSectors
          : mine->startSector;
  MarkTableVolumes(device, from, to, boot, map);
}

void ClaimClusters(const FatVolume& v, uint32_t first, uint64_t count, ClaimStrength strength,
                   ClusterMap& map) {
  const int64_t at = v.ClusterSector(first);
  if (at >= 0 && count) map.Claim(static_cast<uint64_t>(at), count * v.sectorsPerCluster, strength);
}

// The clusters the lists of a formatted or partition scan show to hold folders, claimed strongly:
// every folder's chain in the table (its first cluster alone where no table is known), the FAT32
// root's, and the clusters the scan read its files' entries from (their locators), which carry
// folders on past their chains. They come from the lists alone, so a scan log loaded back gives
// the copy the same.
void ClaimFolderClusters(const FatVolume& v, std::optional<FatTable>& table, ClusterMap& map) {
  const int16_t partition = FatListsPartition();
  ClusterList chain;
  const auto claimChain = [&](uint32_t first, uint32_t cap) {
    if (!table || !v.IsDataCluster(first)) return;
    chain.Clear();
    FollowFatChain(*table, chain, first, cap);
    for (const uint32_t c : chain.Clusters())
      if (v.IsDataCluster(c)) ClaimClusters(v, c, 1, ClaimStrength::Strong, map);
  };
  for (const FolderRecord* f = g_ScanState.folderList.head; f; f = f->next)
    if (f->id != kLostFolderId && f->partition == partition)
      claimChain(f->id, f->deleted == 'y' ? kDeletedFolderCap : 0);
  if (v.bits == 32) claimChain(v.rootCluster, 0);
  const uint32_t spc = v.sectorsPerCluster;
  for (const FileRecord* f = g_ScanState.fileList.head; f; f = f->next) {
    const int64_t at = static_cast<int64_t>(f->locator);
    if (f->locator == 0 || f->locator > uint64_t{INT64_MAX} || at < v.clusterBase) continue;
    const uint64_t c = static_cast<uint64_t>(at - v.clusterBase) / spc;
    if (v.IsDataCluster(c))
      ClaimClusters(v, static_cast<uint32_t>(c), 1, ClaimStrength::Strong, map);
  }
}

// The claims of the FAT lists, read through the layout the copy reads with. What the entries and
// the tables say goes in first: a file's guessed continuation breaks at a cluster they give to
// another, as at one the present volume gives away.
void ClaimFatRecords(const FatVolume& v, bool foundByDot, const FatListsLayout& layout,
                     ClusterMap& map) {
  const uint64_t clusterBytes = v.ClusterBytes();
  if (clusterBytes == 0) return;
  std::optional<FatTable> tables[2];
  if (v.fat1Start != 0) tables[0].emplace(v, v.fat1Start, 128);
  if (v.fat2Start != 0 && v.fat2Start != v.fat1Start) tables[1].emplace(v, v.fat2Start, 128);
  ClusterList chain;
  const int16_t partition = FatListsPartition();
  // Kept entries that name one first cluster and one size are one file listed twice (or names of
  // one file's clusters): it claims them once.
  std::unordered_set<uint64_t> kept;
  struct Guess {
    uint32_t first;
    uint64_t clusters;
    bool deleted;
  };
  // The present volume's files (their folders are its own) claim first, and the clusters they are
  // guessed to continue into are guessed before the older files claim theirs: what the present
  // volume wrote since a format went where its FATs and files allowed, whatever older entries
  // name, so its guesses break only at what the present volume or a found folder holds. Where the
  // lists were read with a layout the older volume's folders confirm, the clusters those files
  // were written to since are marked, which no older file can hold.
  const auto claimFiles = [&](bool older, std::vector<Guess>& guesses) {
    for (const FileRecord* f = g_ScanState.fileList.head; f; f = f->next) {
      if (f->size == 0 || !v.IsDataCluster(f->id)) continue;
      if (layout.Older(f->parentId) != older) continue;
      const bool held = layout.HeldByPresentVolume(f->parentId);
      if (f->deleted != 'y' && !kept.insert(uint64_t{f->id} << 32 | (f->size & 0xFFFFFFFF)).second)
        continue;
      const uint64_t n = (f->size + clusterBytes - 1) / clusterBytes;
      const ClaimStrength own = f->deleted == 'y' ? ClaimStrength::Weak : ClaimStrength::Strong;
      // The tables hold the chains of the present volume's entries only.
      bool chained = false;
      for (auto& table : tables) {
        if (!table || chained || !held) continue;
        chain.Clear();
        ReadFatChainForCopy(*table, chain, f->id, n);
        chained = chain.size() == n;
      }
      if (chained) {
        // A kept entry whose chain the table holds is a file of the volume as it is now.
        const ClaimStrength chainOwn = own == ClaimStrength::Strong ? ClaimStrength::Present : own;
        for (const uint32_t c : chain.Clusters()) ClaimClusters(v, c, 1, chainOwn, map);
        continue;
      }
      ClaimClusters(v, f->id, 1, own, map);
      guesses.push_back({f->id, n, f->deleted == 'y'});
    }
  };
  // The first clusters of the folders found that the present volume neither holds nor made: they
  // still open as an older volume's folders, so nothing the present volume wrote lies there.
  std::unordered_set<uint32_t> olderFolders;
  if (layout.judged)
    for (const FolderRecord* f = g_ScanState.folderList.head; f; f = f->next)
      if (f->id != kLostFolderId && f->partition == partition &&
          layout.presentFolders.count(f->id) == 0 && layout.deletedPresentFolders.count(f->id) == 0)
        olderFolders.insert(f->id);
  // What a file of the present volume was written to since the format: from its first cluster on,
  // as many clusters as it needs, as its FATs gave them one after another (any its other files
  // held between were written since as well), up to a folder of an older volume that still opens
  // there, which nothing wrote over.
  const auto markWrittenSince = [&](const Guess& g) {
    uint64_t c = g.first;
    while (c < uint64_t{g.first} + g.clusters && v.IsDataCluster(c) &&
           olderFolders.count(static_cast<uint32_t>(c)) == 0)
      ++c;
    const int64_t at = v.ClusterSector(g.first);
    if (at >= 0 && c > g.first)
      map.MarkWrittenSince(static_cast<uint64_t>(at), (c - g.first) * v.sectorsPerCluster);
  };
  // The clusters each file is guessed to continue into, as far as nothing says they hold
  // something else; weak, as any guess is. A file deleted from the present volume whose first
  // cluster is free now but whose run breaks at a cluster the present allocation gives away (one
  // that was most likely in use when the file was written, as nothing took its first one since)
  // went on, as a FAT gives clusters, in the next ones that are free now: those are claimed too,
  // as far as its size reaches, so that an older deleted file it was written over there is not
  // taken as whole.
  const auto claimGuesses = [&](bool older, const std::vector<Guess>& guesses) {
    map.Settle();
    const auto why = [&](uint64_t c) {
      const int64_t at = v.ClusterSector(static_cast<uint32_t>(c));
      return at < 0 ? NotOwn::Overwritten
                    : map.OwnSectors(static_cast<uint64_t>(at), v.sectorsPerCluster, false,
                                     ClaimStrength::Weak, older)
                          .why;
    };
    for (const Guess& g : guesses) {
      const uint64_t end = uint64_t{g.first} + g.clusters;
      uint64_t c = uint64_t{g.first} + 1;
      for (; c < end && v.IsDataCluster(c) && why(c) == NotOwn::None; ++c) {
      }
      ClaimClusters(v, g.first + 1, c - (uint64_t{g.first} + 1), ClaimStrength::Weak, map);
      if (g.deleted && !older && c < end && v.IsDataCluster(c) &&
          why(g.first) != NotOwn::Overwritten && why(c) == NotOwn::Overwritten) {
        for (uint64_t left = end - c; left > 0 && v.IsDataCluster(c); ++c) {
          if (why(c) == NotOwn::Overwritten) continue;
          ClaimClusters(v, static_cast<uint32_t>(c), 1, ClaimStrength::Weak, map);
          --left;
        }
      }
      if (!older && layout.judged) markWrittenSince(g);
    }
  };
  std::vector<Guess> present, older;
  claimFiles(false, present);
  for (const FolderRecord* f = g_ScanState.folderList.head; f; f = f->next) {
    if (f->id == kLostFolderId || f->partition != partition || !v.IsDataCluster(f->id)) continue;
    // A folder the search found where its "." entry says it lies holds folder entries now.
    const bool strong = foundByDot || f->deleted != 'y';
    ClaimClusters(v, f->id, 1, strong ? ClaimStrength::Strong : ClaimStrength::Weak, map);
  }
  if (foundByDot) ClaimFolderClusters(v, tables[0], map);
  claimGuesses(false, present);
  claimFiles(true, older);
  claimGuesses(true, older);
}

// One found record's claim on its clusters, before it goes into the map.
struct RecordClaim {
  uint64_t key = 0;  // the record's locator (found at its sector), else its number
  ClaimStrength strength = ClaimStrength::Weak;
  uint64_t created = 0;  // its $STANDARD_INFORMATION creation and change times; 0: not known
  uint64_t changed = 0;
  std::vector<SectorRanges::Range> ranges;
  // A compressed file's clusters its units were first written to whole and freed when they
  // compressed (see FreedByCompression).
  std::vector<SectorRanges::Range> freed;
};

// True when record b was made after record a last changed: every cluster a was ever given was
// given before b had any, so b's data is written over a's where they share clusters.
bool Later(const RecordClaim& b, const RecordClaim& a) {
  return b.created != 0 && a.changed != 0 && b.created > a.changed;
}

// A compressed file is written a unit at a time as it is, into as many clusters as the unit's
// bytes fill, and the unit is then compressed into the first of them and the rest freed: the freed
// clusters, which follow the unit's last real cluster where they lay together, held the file's
// own bytes once. Appends them, for the first runCount runs of a $DATA of `size` bytes in units of
// unitSectors, with clusters of spc sectors of sectorBytes.
void FreedByCompression(const NtfsRunArrays& runs, size_t runCount, uint64_t unitSectors,
                        uint32_t spc, uint64_t sectorBytes, uint64_t size,
                        std::vector<SectorRanges::Range>& freed) {
  const uint64_t clusterBytes = uint64_t{spc} * sectorBytes;
  if (unitSectors == 0 || clusterBytes == 0) return;
  NtfsCompressionUnits units(runs, runCount, unitSectors);
  NtfsCompressionUnit unit;
  uint64_t walked = 0;  // sectors of the attribute before the unit
  while (units.Next(unit)) {
    const uint64_t startByte = walked * sectorBytes;
    walked += unit.coveredSectors;
    if (unit.kind != NtfsCompressionUnit::Kind::Compressed || unit.pieces.empty() ||
        startByte >= size)
      continue;
    const uint64_t bytes = std::min(unitSectors * sectorBytes, size - startByte);
    const uint64_t whole = (bytes + clusterBytes - 1) / clusterBytes * spc;
    const uint64_t real = unit.RealSectors();
    if (whole <= real) continue;
    const NtfsCompressionUnit::Piece& last = unit.pieces.back();
    freed.push_back(
        {last.startSector + last.sectors, last.startSector + last.sectors + whole - real});
  }
}

// Where a compressed file freed clusters (FreedByCompression) that a deleted record older than it
// claims, that record's data there was written over while the file was written: the sectors go
// into `superseded` under the deleted record's key. A record in use keeps what it claims, as the
// freed clusters are only where the unit's clusters lay when they lay together.
void SupersedeByFreedClusters(const std::vector<RecordClaim>& claims,
                              std::unordered_map<uint64_t, SectorRanges>& superseded) {
  struct Piece {
    uint64_t first, end;
    size_t claim;
    bool freed;
  };
  std::vector<Piece> pieces;
  for (size_t i = 0; i < claims.size(); ++i) {
    for (const SectorRanges::Range& r : claims[i].freed)
      pieces.push_back({r.first, r.end, i, true});
    if (claims[i].strength == ClaimStrength::Weak)
      for (const SectorRanges::Range& r : claims[i].ranges)
        pieces.push_back({r.first, r.end, i, false});
  }
  std::sort(pieces.begin(), pieces.end(),
            [](const Piece& a, const Piece& b) { return a.first < b.first; });
  std::vector<Piece> active;
  std::unordered_set<uint64_t> touched;
  for (const Piece& p : pieces) {
    std::erase_if(active, [&](const Piece& a) { return a.end <= p.first; });
    for (const Piece& a : active) {
      if (a.freed == p.freed || claims[a.claim].key == claims[p.claim].key) continue;
      const Piece& file = a.freed ? a : p;
      const Piece& old = a.freed ? p : a;
      if (!Later(claims[file.claim], claims[old.claim])) continue;
      const uint64_t first = p.first, end = std::min(a.end, p.end);
      superseded[claims[old.claim].key].Add(first, end - first);
      touched.insert(claims[old.claim].key);
    }
    active.push_back(p);
  }
  for (uint64_t key : touched) superseded[key].Settle();
}

// Where two claims share sectors and one record is later than the other (Later), the sectors are
// the later one's: they go into `superseded` under the earlier record's key.
void SupersedeOlderClaims(const std::vector<RecordClaim>& claims,
                          std::unordered_map<uint64_t, SectorRanges>& superseded) {
  struct Piece {
    uint64_t first, end;
    size_t claim;
  };
  std::vector<Piece> pieces;
  for (size_t i = 0; i < claims.size(); ++i)
    for (const SectorRanges::Range& r : claims[i].ranges) pieces.push_back({r.first, r.end, i});
  std::sort(pieces.begin(), pieces.end(),
            [](const Piece& a, const Piece& b) { return a.first < b.first; });
  std::vector<Piece> active;  // pieces that reach past the start of the one looked at
  for (const Piece& p : pieces) {
    std::erase_if(active, [&](const Piece& a) { return a.end <= p.first; });
    for (const Piece& a : active) {
      if (claims[a.claim].key == claims[p.claim].key) continue;
      const uint64_t first = p.first, end = std::min(a.end, p.end);
      if (Later(claims[p.claim], claims[a.claim]))
        superseded[claims[a.claim].key].Add(first, end - first);
      else if (Later(claims[a.claim], claims[p.claim]))
        superseded[claims[p.claim].key].Add(first, end - first);
    }
    active.push_back(p);
  }
  for (auto& [key, ranges] : superseded) ranges.Settle();
}

// How a record of the lists read when the map was built.
enum class ListedRead {
  Record,     // a FILE record whose fix-up holds
  NoRecord,   // read, but no such record is there (or it lies past the $MFT's runs)
  Untold,     // its sectors did not read and the present $MFT does not hold it in use: what it
              // claims cannot be told
  UnreadHeld  // its sectors did not read, but the present $Bitmap gives what it claims
};

// Reads the record of the lists found at sector `where` (atLocator) or numbered n in the $MFT.
ListedRead ReadListedRecord(const std::string& device, uint32_t R, bool atLocator, uint64_t where,
                            uint64_t n, const NtfsPresentAllocation& present,
                            std::span<std::byte> record) {
  bool unread = false;
  if (atLocator) {
    if (where == 0 || where > uint64_t{INT64_MAX}) return ListedRead::NoRecord;
    unread = ReadSectors(device, static_cast<int64_t>(where), R, record) != 1;
  } else {
    // A number past the $MFT's runs names no record the scan read.
    unread = NtfsReadMftRecord(device, g_MftRuns, R, n, record) != 1 &&
             NtfsVcnToSectorInRuns(n, g_MftRuns, R) != 0;
  }
  if (unread) {
    const std::optional<uint64_t> slot =
        atLocator ? NtfsMftSlotAt(present, where) : std::optional<uint64_t>(n);
    return slot && NtfsPresentRecordInUse(present, *slot) ? ListedRead::UnreadHeld
                                                          : ListedRead::Untold;
  }
  return IsNtfsFileRecord(record) && ApplyUpdateSequenceFixup(record) == 1 ? ListedRead::Record
                                                                           : ListedRead::NoRecord;
}

// What a record that cannot be read claims may lie anywhere the map calls free: every sector of
// the volume is unknown.
void MarkVolumeUnknown(const NtfsVolume& volume, ClusterMap& map) {
  if (volume.endSector > volume.firstSector)
    map.MarkUnknown(volume.firstSector, volume.endSector - volume.firstSector);
  else
    map.MarkAllUnknown();
}

// Appends to `ranges` the clusters of non-resident attribute a, counted in clusters of `as`, when
// its runs decode whole from its first cluster and cover its allocated size; false otherwise.
bool AddAttributeRanges(const NtfsAttribute& a, const NtfsVolume& as, uint64_t sectorBytes,
                        NtfsRunArrays& runs, std::vector<SectorRanges::Range>& ranges) {
  if (a.nonResident != 1 || a.length < 48 || a.StartingVcn() != 0) return false;
  runs.Clear();
  if (NtfsDecodeRunList(a.RunList(), as, runs) != NtfsRunListEnd::Complete ||
      runs.TotalSectors() * sectorBytes != bo::LoadLe64(a.bytes, 40))
    return false;
  const size_t credible = NtfsRunsWithinVolume(runs, as);
  for (size_t i = 0; i < credible; ++i)
    if (!runs.IsSparse(i)) ranges.push_back({runs.starts[i], runs.starts[i] + runs.lengths[i]});
  return true;
}

// The index blocks of every folder record of the lists: the clusters of its $INDEX_ALLOCATION
// "$I30" hold its entries, not any file's bytes, for as long as the folder is in use, and so do
// those of its other non-resident attributes (a security descriptor or an attribute list moved out
// of a full record). Claimed as a file's runs are (present, strong or weak), read with the cluster
// size the index's own allocated size gives; a record whose runs fit no size the volume was
// written with claims nothing. A folder found at its sector counts only when it lies inside the
// volume and no other file system the search found took it: the lists keep the folders of every
// one of them, whose runs count from their own first sectors. `parents` are more folder records by
// number (Deleted Data Recovery): those that files of the lists name as their parent though the
// lists hold no folder of that number (a folder record deleted without its name). A folder record
// whose sectors no longer read leaves its index blocks untold: unless the present $MFT holds it in
// use (its blocks are then in the present $Bitmap), they may lie anywhere the map calls free, and
// the volume's sectors are unknown.
void ClaimIndexBlocks(const std::string& device, const NtfsVolume& volume, uint32_t R,
                      bool atLocator, const NtfsPresentAllocation& present,
                      const std::vector<uint64_t>& parents, std::vector<RecordClaim>& claims,
                      ClusterMap& map) {
  const uint64_t sectorBytes = ReadSizeBytes(1);
  std::vector<std::byte> record(static_cast<size_t>(ReadSizeBytes(R)));
  if (record.empty() || sectorBytes == 0) return;
  std::vector<uint32_t> sizes{volume.sectorsPerCluster};
  for (const uint32_t spc : NtfsWrittenClusterSizesOf(volume.firstSector))
    if (spc != volume.sectorsPerCluster) sizes.push_back(spc);
  std::unordered_set<uint64_t> seen;
  NtfsRunArrays runs;
  const auto addRuns = [&](const NtfsAttribute& a, const NtfsVolume& as,
                           std::vector<SectorRanges::Range>& ranges) {
    return AddAttributeRanges(a, as, sectorBytes, runs, ranges);
  };
  const auto claimFolder = [&](uint64_t where, uint64_t n) {
    if (!seen.insert(where).second) return;
    const ListedRead read = ReadListedRecord(device, R, atLocator, where, n, present, record);
    if (read == ListedRead::Untold) MarkVolumeUnknown(volume, map);
    if (read != ListedRead::Record || NtfsIsExtensionRecord(record)) return;
    const size_t at = NtfsFindNonResidentI30(record, kNtfsIndexAllocation, record.size());
    const std::optional<NtfsAttribute> index = at ? NtfsAttributeAt(record, at) : std::nullopt;
    if (!index) return;
    RecordClaim claim;
    NtfsVolume as = volume;
    bool placed = false;
    for (const uint32_t spc : sizes) {
      as.sectorsPerCluster = spc;
      if (spc != 0 && (placed = addRuns(*index, as, claim.ranges))) break;
    }
    if (!placed) return;
    NtfsForEachAttribute(record, NtfsFirstAttributeOffset(record), record.size(),
                         [&](const NtfsAttribute& a) {
                           if (a.offset != at && a.type != kNtfsDataAttribute)
                             addRuns(a, as, claim.ranges);
                           return true;
                         });
    const bool inUse = (NtfsRecordFlags(record) & 1) != 0;
    const bool held = inUse && (atLocator ? NtfsIsPresentRecord(present, record, where)
                                          : NtfsIsPresentRecordNumber(present, record, n));
    claim.key = where;
    claim.strength = held    ? ClaimStrength::Present
                     : inUse ? ClaimStrength::Strong
                             : ClaimStrength::Weak;
    NtfsTimes times;
    NtfsGetStandardTimes(record, NtfsFirstAttributeOffset(record), times);
    claim.created = times.created;
    claim.changed = times.changed;
    if (!claim.ranges.empty()) claims.push_back(std::move(claim));
  };
  const int32_t mine = g_ScanState.chosenFileSystem.load();
  for (const FolderRecord* f = g_ScanState.folderList.head; f; f = f->next) {
    if (f->id == kLostFolderId) continue;
    const uint64_t where = atLocator ? f->locator : f->id;
    if (atLocator && (where == 0 || where < volume.firstSector ||
                      (volume.endSector > volume.firstSector && where >= volume.endSector) ||
                      (f->partition != 0 && f->partition != mine)))
      continue;
    claimFolder(where, f->id);
  }
  if (!atLocator)
    for (const uint64_t n : parents) claimFolder(n, n);
}

// The claims of the NTFS lists: each file record's runs, as the copy reads them. Where a later
// record shares clusters with an earlier one, those are the later one's (`superseded`). A record
// whose sectors no longer read, and that the present $MFT does not hold in use, claims what
// cannot be told (MarkVolumeUnknown).
void ClaimNtfsRecords(const std::string& device, const NtfsVolume& volume, uint32_t R,
                      bool atLocator, const NtfsPresentAllocation& present, ClusterMap& map,
                      std::unordered_map<uint64_t, SectorRanges>& superseded) {
  std::vector<RecordClaim> claims;
  const uint64_t bytes = ReadSizeBytes(R);
  if (R == 0 || bytes == 0 || volume.sectorsPerCluster == 0) return;
  // In the order the records lie, so that the $MFT is read front to back.
  std::vector<std::pair<uint64_t, const FileRecord*>> order;
  // An empty file too: a stream of its own may hold clusters.
  for (const FileRecord* f = g_ScanState.fileList.head; f; f = f->next)
    order.emplace_back(atLocator ? f->locator : f->id, f);
  std::sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::byte> record(static_cast<size_t>(bytes));
  NtfsRunArrays runs;
  NtfsRunArrays others;
  uint64_t last = UINT64_MAX;
  std::set<std::tuple<uint32_t, uint64_t, uint64_t>> copies;
  std::vector<uint64_t> parents;
  for (const auto& [where, f] : order) {
    // A record listed twice (one record, two names) claims its clusters once.
    if (where == last) continue;
    last = where;
    const ListedRead read = ReadListedRecord(device, R, atLocator, where, f->id, present, record);
    if (read == ListedRead::Untold) MarkVolumeUnknown(volume, map);
    if (read != ListedRead::Record || NtfsIsExtensionRecord(record)) continue;
    // A file the lists keep under "Lost" names a folder they do not hold: its record may still
    // claim index blocks.
    if (!atLocator && f->parentId == kLostFolderId)
      if (NtfsFileName name; NtfsFindPreferredFileNameBounded(record, name) && name.parentRef != 0)
        parents.push_back(name.parentRef);
    NtfsVolume as = volume;
    if (atLocator) {
      const auto written = NtfsReadDataRunsAsWritten(device, record, f->id, where, R, volume, runs);
      if (!written) continue;
      as = *written;
    } else if (NtfsReadDataRunsOfVolume(device, record, f->id, R, volume, runs) ==
               NtfsRunsPlaced::OtherSize) {
      continue;  // counted in clusters of another size: it claims nothing it can be held to
    }
    // A record in use is the present volume's when the present $MFT holds it in use, where it
    // was read by its number or found.
    const bool inUse = (NtfsRecordFlags(record) & 1) != 0;
    const bool held = inUse && (atLocator ? NtfsIsPresentRecord(present, record, where)
                                          : NtfsIsPresentRecordNumber(present, record, f->id));
    const ClaimStrength strength = held    ? ClaimStrength::Present
                                   : inUse ? ClaimStrength::Strong
                                           : ClaimStrength::Weak;
    const size_t credible = NtfsRunsWithinVolume(runs, as);
    // One record found twice (its copy in $MFTMirr beside it) names the same runs: one file.
    if (credible != 0 && strength != ClaimStrength::Weak &&
        !copies.insert({f->id, runs.starts[0], runs.TotalSectors()}).second)
      continue;
    RecordClaim claim;
    claim.key = where;
    claim.strength = strength;
    NtfsTimes times;
    NtfsGetStandardTimes(record, NtfsFirstAttributeOffset(record), times);
    claim.created = times.created;
    claim.changed = times.changed;
    for (size_t i = 0; i < credible; ++i)
      if (!runs.IsSparse(i))
        claim.ranges.push_back({runs.starts[i], runs.starts[i] + runs.lengths[i]});
    size_t data = 0;
    const bool hasData = NtfsFindDataAttribute(record, data) != 0;
    // Its other attributes kept outside the record (a named stream, an attribute list) hold
    // clusters of their own that are no other file's bytes either.
    NtfsForEachAttribute(record, NtfsFirstAttributeOffset(record), record.size(),
                         [&](const NtfsAttribute& a) {
                           if (!(hasData && a.offset == data))
                             AddAttributeRanges(a, as, ReadSizeBytes(1), others, claim.ranges);
                           return true;
                         });
    uint64_t size = 0;
    if (hasData && NtfsGetDataSize(record, size))
      if (const auto a = NtfsAttributeAt(record, data); a && a->nonResident == 1 && a->length > 34)
        if (const uint64_t unit = NtfsCompressionUnitClusters(
                bo::Load8(a->bytes, 34), uint64_t{as.sectorsPerCluster} * ReadSizeBytes(1),
                UINT64_MAX))
          FreedByCompression(runs, credible, unit * as.sectorsPerCluster, as.sectorsPerCluster,
                             ReadSizeBytes(1), size, claim.freed);
    if (!claim.ranges.empty()) claims.push_back(std::move(claim));
  }
  ClaimIndexBlocks(device, volume, R, atLocator, present, parents, claims, map);
  SupersedeOlderClaims(claims, superseded);
  SupersedeByFreedClusters(claims, superseded);
  for (const RecordClaim& c : claims) {
    const auto cut = superseded.find(c.key);
    for (const SectorRanges::Range& r : c.ranges) {
      // What a later record took of it is that record's alone.
      uint64_t at = r.first;
      while (at < r.end) {
        const uint64_t taken = cut == superseded.end() ? r.end : cut->second.FirstIn(at, r.end);
        if (taken > at) map.Claim(at, taken - at, c.strength);
        if (taken >= r.end) break;
        at = cut->second.FirstNotIn(taken, r.end);
      }
    }
  }
}

// The sectors the present volume's deleted files and folders were written to, as the present
// volume's Deleted Data Recovery reads them (a file on from its first cluster).
SectorRanges PresentDeletedSectors(const FatPresentTree& tree, const FatVolume& present) {
  SectorRanges written;
  const uint64_t clusterBytes = present.ClusterBytes();
  const auto add = [&](uint32_t first, uint64_t clusters) {
    const uint64_t end = std::min<uint64_t>(uint64_t{first} + clusters, present.clusterLimit);
    const int64_t at = present.ClusterSector(first);
    if (at >= 0 && end > first)
      written.Add(static_cast<uint64_t>(at), (end - first) * present.sectorsPerCluster);
  };
  for (const uint32_t c : tree.folders) add(c, 1);
  for (const FatPresentTree::DeletedFile& f : tree.deletedFiles)
    add(f.first, (uint64_t{f.size} + clusterBytes - 1) / clusterBytes);
  written.Settle();
  return written;
}

ScanEvidence Build() {
  ScanEvidence e;
  const SourceRead read = CurrentSourceRead();
  const std::string device = read.device;
  const FileSystemKind kind = g_ScanState.fileSystem;
  // What the lists were read with; the volume's own layout where that differs.
  const VolumeGeometry geometry = ListsGeometry();
  const bool formatted = g_FormattedMode.load() != 0;
  const bool partition = g_PartitionMode.load() != 0;
  const int32_t chosen = g_ScanState.chosenFileSystem.load();
  ClusterMap& map = e.clusters;

  if (kind == FileSystemKind::Ntfs) {
    NtfsVolume volume = NtfsVolumeOf(geometry, read.endSector);
    std::optional<NtfsFoundMft> found;
    if (formatted || partition) {
      // A found file system ends where the search says.
      if (const PartitionRecord* mine = FoundFileSystem(chosen))
        if (mine->startSector == volume.firstSector && mine->endSector > mine->startSector)
          volume.endSector = mine->endSector;
      // Where its boot sector cannot place the $MFT, the record 0 the search found may.
      std::vector<uint64_t> zeros;
      // $MFT is record 0 by the format, whatever number the search gave it.
      for (const FileRecord* f = g_ScanState.fileList.head; f; f = f->next)
        if (f->locator != 0 && (f->id == 0 || f->wideName.View() == u"$MFT"))
          zeros.push_back(f->locator);
      found = NtfsFindLiveMft(device, volume, geometry.SectorsPerMftRecord, zeros);
    }
    NtfsReadPresentAllocation(device, volume, e.ntfsRecords, map, found);
    if (partition) MarkOtherFileSystems(device, chosen, map);
    map.Settle();
    ClaimNtfsRecords(device, volume, geometry.SectorsPerMftRecord, formatted || partition,
                     e.ntfsRecords, map, e.ntfsSuperseded);
  } else if (IsFatKind(kind)) {
    // What the copy reads the files through.
    const FatVolume reading = DescribeFatVolume(kind, geometry);
    if (partition) {
      const PartitionRecord* mine = FoundFileSystem(chosen);
      const uint64_t start = mine && mine->startSector ? mine->startSector
                                                       : static_cast<uint64_t>(reading.clusterBase);
      FatReadPresentAllocation(device, reading, start, map);
      MarkOtherFileSystems(device, chosen, map);
    } else {
      // The volume as its boot sector gives it now: in formatted recovery the old folders may
      // have been read with another layout, which names no table.
      const VolumeGeometry& present = g_VolumeGeometry;
      if (present.SectorsPerCluster != 0) {
        const FatVolume now = DescribeFatVolume(kind, present);
        const uint64_t start = present.Fat1StartSector >= present.ReservedSectors
                                   ? present.Fat1StartSector - present.ReservedSectors
                                   : 0;
        // The walk of the present volume, kept from the scan's end, or made now with the end of
        // its allocation as this read of its FAT gives it.
        uint32_t allocatedEnd = 2;
        if (!FatReadPresentAllocation(device, now, start, map, &allocatedEnd)) map.MarkAllUnknown();
        if (formatted) {
          const FatPresentTree& tree = FatPresentTreeOfScan(now, allocatedEnd);
          e.fatWrittenSinceFormat = PresentDeletedSectors(tree, now);
          e.fatWrittenSinceFormatWhole = tree.Whole();
        }
      }
    }
    map.Settle();
    e.fatLayout = JudgeFatListsLayout();
    ClaimFatRecords(reading, formatted || partition, e.fatLayout, map);
  }
  map.Settle();
  return e;
}

}  // namespace

namespace {

// True when the volume's FATs are known and the data area they and the root place begins where its
// cluster 2 does.
bool FatsPlaceTheClusters(const FatVolume& v) {
  if (v.fat1Start == 0 || v.fat2Start == 0 || v.sectorsPerCluster == 0) return false;
  const uint64_t dataStart =
      v.bits == 32 ? v.fat2Start + v.fatSectors : v.rootStart + uint64_t{v.rootSectors};
  return v.clusterBase + 2 * int64_t{v.sectorsPerCluster} == static_cast<int64_t>(dataStart);
}

// Whether the sector at cluster c of v opens a folder whose "." names c.
bool OpensFolderAt(const std::string& device, const FatVolume& v, uint32_t c,
                   std::vector<std::byte>& sector) {
  const int64_t at = v.ClusterSector(c);
  std::fill(sector.begin(), sector.end(), std::byte{0});
  return at >= 0 && ReadSectors(device, at, 1, sector) == 1 && StartsWithDotEntries(sector) &&
         FatDirEntry(sector).DotCluster() == c;
}

// Subfolder entries of a folder's first cluster looked at for one that opens where v puts it.
constexpr size_t kSubfoldersLookedAt = 16;

// Whether the directory cluster c of v holds an entry of a subfolder whose first cluster opens
// with "." naming itself where v puts it.
bool NamesAPlacedSubfolder(const std::string& device, const FatVolume& v, uint32_t c,
                           std::vector<std::byte>& sector) {
  std::vector<std::byte> cluster(v.ClusterBytes());
  const int64_t at = v.ClusterSector(c);
  if (cluster.empty() || at < 0 || ReadSectors(device, at, v.sectorsPerCluster, cluster) != 1)
    return false;
  size_t looked = 0;
  for (size_t off = 0; off + kFatEntryBytes <= cluster.size() && looked < kSubfoldersLookedAt;
       off += kFatEntryBytes) {
    const FatDirEntry e(std::span<const std::byte>(cluster).subspan(off, kFatEntryBytes));
    if (e.IsEndMark()) break;
    if (e.IsLongName() || e.IsDotEntry() || !e.IsDirectory()) continue;
    const uint32_t sub = e.Cluster(v.bits);
    if (!v.IsDataCluster(sub) || sub == c) continue;
    ++looked;
    if (OpensFolderAt(device, v, sub, sector)) return true;
  }
  return false;
}

}  // namespace

FatListsLayout JudgeFatListsLayout() {
  FatListsLayout layout;
  const FileSystemKind kind = g_ScanState.fileSystem;
  const bool partition = g_PartitionMode.load() != 0;
  if (!IsFatKind(kind) || (g_FormattedMode.load() == 0 && !partition)) return layout;
  const FatVolume reading = DescribeFatVolume(kind, ListsGeometry());
  // A layout fitted to folders needs more of them to confirm it than one a boot sector gave. In
  // partition recovery the chosen file system is the volume: a boot sector gave its layout (and
  // its reserved sectors), or its folders did.
  bool fitted = g_ScanState.readGeometry.has_value();
  if (partition) {
    const PartitionRecord* mine = FoundFileSystem(g_ScanState.chosenFileSystem.load());
    if (!mine) return layout;
    fitted = mine->reservedSectors == 0;
  }
  layout.judged = true;
  // The root and the folders in use in the FATs of the layout read with are that volume's own,
  // read through its own structures: the present volume's where the boot sector gave the layout,
  // the chosen file system's where FATs found for it place its data area where its folders do. A
  // layout fitted to a formatted volume's old folders has no FATs; FATs found before folders of
  // another layout are another volume's (a later format of the same place).
  const std::string device = CurrentSourceDevice();
  std::vector<std::byte> sector(reading.sectorBytes);
  const FatPresentTree* presentTree = nullptr;
  if (FatsPlaceTheClusters(reading)) {
    layout.presentRoot = true;
    std::optional<FatTable> tables[2];
    if (reading.fat1Start != 0) tables[0].emplace(reading, reading.fat1Start, 128);
    if (reading.fat2Start != 0 && reading.fat2Start != reading.fat1Start)
      tables[1].emplace(reading, reading.fat2Start, 128);
    for (const FolderRecord* f = g_ScanState.folderList.head; f; f = f->next) {
      if (f->id == kLostFolderId || f->partition != FatListsPartition() ||
          !reading.IsDataCluster(f->id))
        continue;
      for (std::optional<FatTable>& table : tables) {
        if (!table) continue;
        if (const std::optional<uint32_t> entry = table->Entry(f->id)) {
          // A run of folder clusters found under "Lost" without its "." may lie in a file's
          // chain: another volume's root or folder written over this one's data.
          if (*entry != 0 &&
              (f->parentId != kLostFolderId || OpensFolderAt(device, reading, f->id, sector)))
            layout.presentFolders.insert(f->id);
          break;
        }
      }
    }
    // A formatted volume's folders deleted since the format are the present volume's too: they
    // lie where its boot sector puts them, and confirm nothing of the old layout; nor do those
    // that may be such folders. So are those of a file system partition recovery found with its
    // FATs, which may have been formatted as well.
    presentTree = &FatPresentTreeOfScan(reading);
    for (const FolderRecord* f = g_ScanState.folderList.head; f; f = f->next)
      if (f->id != kLostFolderId && f->partition == FatListsPartition() &&
          presentTree->folders.count(f->id) != 0)
        layout.presentFolders.insert(f->id);
  }
  // The folders the present volume made and deleted, each named by a deleted entry of a folder it
  // holds or of another such, which the list need not give first.
  for (bool more = true; more;) {
    more = false;
    for (const FolderRecord* f = g_ScanState.folderList.head; f; f = f->next)
      if (f->id != kLostFolderId && f->partition == FatListsPartition() && f->deleted == 'y' &&
          layout.presentFolders.count(f->id) == 0 &&
          (layout.HeldByPresentVolume(f->parentId) ||
           layout.deletedPresentFolders.count(f->parentId) != 0))
        more = layout.deletedPresentFolders.insert(f->id).second || more;
  }
  // The old folders: those that open where the layout puts them confirm it, and they and the
  // runs and old root that name such a subfolder are tied to it.
  // Read through a layout fitted to old folders, a run of later folder clusters that lies where
  // the present volume wrote since the format (below the highest cluster its FATs give away) is
  // most likely a later cluster of a folder it made and deleted, whose entries name clusters in
  // its own numbers: the run is tied to no old layout.
  int64_t writtenFrom = 0, writtenEnd = 0;
  if (!partition && !layout.presentRoot && g_VolumeGeometry.SectorsPerCluster != 0) {
    const FatVolume now = DescribeFatVolume(kind, g_VolumeGeometry);
    if (FatsPlaceTheClusters(now)) {
      writtenFrom = now.ClusterSector(2);
      writtenEnd = now.ClusterSector(FatPresentTreeOfScan(now).allocatedEnd);
    }
  }
  uint32_t opening = 0;
  if (reading.bits != 0 && reading.sectorsPerCluster != 0) {
    for (const FolderRecord* f = g_ScanState.folderList.head; f; f = f->next) {
      if (f->id == kLostFolderId || f->partition != FatListsPartition() ||
          !reading.IsDataCluster(f->id) || layout.presentFolders.count(f->id) != 0)
        continue;
      // A run the scan found where no folder of another layout was seen carries its own place in
      // its locator.
      const int64_t at = reading.ClusterSector(f->id);
      const bool runOfThisLayout = at > 0 && f->locator == static_cast<uint64_t>(at) &&
                                   !(at >= writtenFrom && at < writtenEnd);
      if (OpensFolderAt(device, reading, f->id, sector)) {
        if (presentTree && presentTree->MayHold(f->id))
          layout.selfPlacedFolders.insert(f->id);
        else
          ++opening;
        layout.placedFolders.insert(f->id);
      } else if (runOfThisLayout || NamesAPlacedSubfolder(device, reading, f->id, sector)) {
        layout.placedFolders.insert(f->id);
        // A run where the present volume wrote since the format is a later cluster of a folder
        // it made and deleted, as a folder there is.
        if (runOfThisLayout && presentTree && presentTree->MayHold(f->id))
          layout.selfPlacedFolders.insert(f->id);
      }
    }
    if (!layout.presentRoot && reading.bits == 32 && reading.IsDataCluster(reading.rootCluster) &&
        NamesAPlacedSubfolder(device, reading, reading.rootCluster, sector))
      layout.placedFolders.insert(0);
  }
  const uint32_t enough = fitted ? kFoldersConfirmingFittedLayout : kFoldersConfirmingBootLayout;
  layout.confirmed = opening >= enough;
  for (const FileRecord* f = g_ScanState.fileList.head; f && !layout.oldFiles; f = f->next)
    layout.oldFiles = !layout.Confirms(f->parentId);
  return layout;
}

const ScanEvidence& EvidenceOfScan() {
  EvidenceKey key = KeyNow();
  if (!g_Evidence.key || !(*g_Evidence.key == key)) {
    g_Evidence.evidence = Build();
    g_Evidence.key = std::move(key);
  }
  return g_Evidence.evidence;
}

void ResetScanEvidence() {
  g_Evidence = Cached{};
  ResetFatPresentTree();
}
