#include "saving/extract/FatFileCopy.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/records/RecordBuilders.h"
#include "engine/records/ScanState.h"
#include "prompts/CopyGlobals.h"
#include "saving/extract/CopyCounters.h"
#include "saving/extract/ExtractSink.h"
#include "saving/extract/SectorVerdict.h"
#include "storage/SectorIo.h"
#include "storage/SourceGlobals.h"
#include "storage/SourceRead.h"
#include "storage/fat/FatDirEntry.h"

std::atomic<int32_t> g_FatCopySelector{0};

void ResetFatCopySelector() {
  g_FatCopySelector = 0;
}

namespace {

// Reads of at most this many bytes: large enough to stream a file, small enough that Skip and
// Abort take effect quickly.
constexpr uint64_t kReadBytes = 64 * 1024;

// What the copy of one file reads from, taken when it starts.
struct FatCopySource {
  std::string device;
  FatVolume volume;
};

// The source and the volume of the current scan. Described for every file (a walk's kept
// description when nothing it is made from changed), so nothing stale survives a change of
// source.
FatCopySource CurrentSource(FatCopyTables* tables) {
  FatCopySource source;
  source.device = CurrentSourceDevice();
  const VolumeGeometry geometry = ListsGeometry();
  source.volume = tables ? tables->Volume(source.device, g_ScanState.fileSystem, geometry)
                         : DescribeFatVolume(g_ScanState.fileSystem, geometry);
  return source;
}

// Sectors of the table one kept window holds: 64 KiB, the entries of 16,384 FAT32 clusters.
constexpr uint32_t kTableWindowBytes = 64 * 1024;

// Reads the chain of the file's first cluster from the table copy the selector names into chain.
// False (chain empty) when no table gives one of exactly count clusters.
bool ReadChain(ClusterList& chain, const FatCopySource& source, FatCopyTables* tables,
               uint32_t first, uint64_t count) {
  const FatVolume& volume = source.volume;
  auto chainFrom = [&](uint64_t tableStart) {
    chain.Clear();
    if (tables)
      ReadFatChainForCopy(tables->Table(source.device, volume, tableStart), chain, first, count);
    else
      GetFileClusterChain(chain, volume, first, tableStart, count);
    return chain.size() == count;
  };
  bool haveChain = false;
  switch (g_FatCopySelector.load()) {
    case 0:
      haveChain = chainFrom(volume.fat1Start) || chainFrom(volume.fat2Start);
      break;
    case 1:
      haveChain = chainFrom(volume.fat1Start);
      break;
    case 2:
      haveChain = chainFrom(volume.fat2Start);
      break;
    default:
      break;
  }
  if (!haveChain) chain.Clear();
  return haveChain;
}

// How the file's clusters are judged: the evidence's verdict, and how strongly the file claims
// each cluster (what a kept entry or the table says is strong, a guess is weak).
struct ClusterJudge {
  SectorVerdict verdict;
  bool deleted = false;
  bool chained = false;
  bool present = false;
  ClaimStrength Strength(uint32_t first, uint32_t c) const {
    return !deleted && (chained || c == first) ? ClaimStrength::Strong : ClaimStrength::Weak;
  }
  // Why cluster c is not the file's own, or nothing.
  std::optional<CutReason> Refuses(const FatVolume& v, uint32_t first, uint32_t c) const {
    const int64_t at = v.ClusterSector(c);
    if (at < 0) return CutReason::Overwritten;
    const ClusterMap::Own own = verdict.Own(static_cast<uint64_t>(at), v.sectorsPerCluster,
                                            Strength(first, c), v.sectorsPerCluster);
    if (own.why == NotOwn::None) return std::nullopt;
    return CutReasonOf(own.why);
  }
  // Whether cluster c, whose first sector is `first`, holds a folder now: it opens with "." and
  // ".." and its "." names c. A folder made there after the file was written took the cluster (its
  // own entry may be gone with its parent's cluster); only a file the present FAT chains there
  // may hold such bytes as its own.
  bool HoldsAFolder(std::span<const std::byte> first, uint32_t c) const {
    return verdict.Judges() && !present && StartsWithDotEntries(first) &&
           FatDirEntry(first).DotCluster() == c;
  }
};

// Writes the file from its first cluster on, along chain when there is one and through the
// consecutive clusters otherwise, until the file is whole, its clusters leave the data area or
// they reach one that is not its own.
// A read takes as many of the sectors the file still needs as lie one after another on the disk
// (clusters that follow each other, up to kReadBytes), so a small unfragmented file is one read
// and one write.
ExtractEnd WriteClusters(const FatCopySource& source, uint32_t first, const ClusterList* chain,
                         const ClusterJudge& judge, ExtractSink& sink) {
  const FatVolume& volume = source.volume;
  const uint32_t bps = volume.sectorBytes;
  const uint32_t spc = volume.sectorsPerCluster;
  const uint32_t readSectors = static_cast<uint32_t>(std::max<uint64_t>(1, kReadBytes / bps));
  std::vector<std::byte> buffer(size_t{readSectors} * bps);
  const ClusterNode* node = chain ? chain->head() : nullptr;
  uint32_t cluster = first;
  uint32_t done = 0;  // sectors of cluster already written
  // The cluster after c in the file, or nothing at the chain's end.
  auto following = [&](const ClusterNode*& at, uint32_t c) -> std::optional<uint32_t> {
    if (!chain) return c + 1;
    at = at ? at->next : nullptr;
    if (!at) return std::nullopt;
    return at->cluster;
  };
  while (sink.Remaining() > 0) {
    if (!volume.IsDataCluster(cluster)) break;
    if (done == 0)
      if (const auto why = judge.Refuses(volume, first, cluster)) return sink.CutAt(*why);
    if (const auto end = sink.Interrupted()) return *end;
    // Sectors past the file's end are not read: a bad one there is no loss to the file.
    const uint64_t needed = (sink.Remaining() + bps - 1) / bps;
    const auto want = static_cast<uint32_t>(std::min<uint64_t>(readSectors, needed));
    uint32_t count = std::min(want, spc - done);
    // Clusters that follow on the disk join the read, while they are the file's own.
    const ClusterNode* ahead = node;
    for (uint32_t last = cluster; count < want;) {
      const std::optional<uint32_t> next = following(ahead, last);
      if (!next || *next != last + 1 || !volume.IsDataCluster(*next) ||
          judge.Refuses(volume, first, *next))
        break;
      count += std::min(want - count, spc);
      last = *next;
    }
    // ReadSectors zero-fills every sector it could not read: the part holds nothing stale.
    const auto part = sink.ReadArea(std::span(buffer).first(size_t{count} * bps));
    ReadSectors(source.device, volume.ClusterSector(cluster) + done, count, part);
    // The clusters this read began are judged by what they hold, too; the file ends before one
    // that holds a folder.
    for (uint32_t s = (spc - done) % spc; s < count; s += spc) {
      if (!judge.HoldsAFolder(part.subspan(size_t{s} * bps, bps), cluster + (done + s) / spc))
        continue;
      if (s != 0)
        if (const auto end = sink.Write(part.first(size_t{s} * bps))) return *end;
      return sink.CutAt(CutReason::Overwritten);
    }
    if (const auto end = sink.Write(part)) return *end;
    done += count;
    while (done >= spc && sink.Remaining() > 0) {
      const std::optional<uint32_t> next = following(node, cluster);
      if (!next) return sink.Finish();
      cluster = *next;
      done -= spc;
    }
  }
  return sink.Finish();
}

}  // namespace

const FatVolume& FatCopyTables::Volume(const std::string& device, FileSystemKind kind,
                                       const VolumeGeometry& geometry) {
  Described& d = m_Described;
  const uint64_t sectorBytes = ReadSizeBytes(1);
  const int64_t endSector = CurrentSourceRead().endSector;
  if (!d.volume || d.device != device || d.kind != kind ||
      std::memcmp(&d.geometry, &geometry, sizeof geometry) != 0 || d.sectorBytes != sectorBytes ||
      d.endSector != endSector) {
    d.device = device;
    d.kind = kind;
    d.geometry = geometry;
    d.sectorBytes = sectorBytes;
    d.endSector = endSector;
    d.volume = DescribeFatVolume(kind, geometry);
  }
  return *d.volume;
}

FatTable& FatCopyTables::Table(const std::string& device, const FatVolume& volume,
                               uint64_t tableStart) {
  Kept& kept = m_Kept[tableStart == volume.fat1Start ? 0 : 1];
  if (!kept.table || kept.device != device || !(kept.volume == volume) ||
      kept.table->TableStart() != tableStart) {
    kept.device = device;
    kept.volume = volume;
    kept.table.emplace(volume, tableStart,
                       std::max<uint32_t>(1, kTableWindowBytes / volume.sectorBytes));
  }
  return *kept.table;
}

void GetFileClusterChain(ClusterList& list, const FatVolume& volume, uint32_t firstCluster,
                         uint64_t tableStart, uint64_t expectedCount) {
  ReadFatChainForCopy(volume, list, firstCluster, tableStart, expectedCount);
}

FatCopyResult CopyFatFile(const FatCopyRequest& r, CopyObserver& observer) {
  if (r.saving) observer.OnFileStarted(r.targetText, r.name);
  g_CopySkipOnce = 0;

  const FatCopySource source = CurrentSource(r.tables);
  const FatVolume& volume = source.volume;
  // Reading from the first cluster of a damaged entry must not copy out FAT or boot sectors.
  if (r.size > 0 && !volume.IsDataCluster(r.firstCluster)) return FatCopyResult::NotCopied;

  if (r.saving) {
    if (!observer.Admit({r.name, r.size, r.deleted})) return FatCopyResult::Refused;
    g_CopiedFileCount.fetch_add(1);
  }

  const uint64_t clusterBytes = volume.ClusterBytes();
  const uint64_t n = clusterBytes ? (uint64_t{r.size} + clusterBytes - 1) / clusterBytes : 0;
  // The FATs hold the chains of the present volume's entries; an entry of an older folder (a
  // formatted volume's, one under another volume found over it) gives no chain there.
  const bool held = !r.evidence || r.evidence->fatLayout.HeldByPresentVolume(r.parentId);
  ClusterList chain;
  const bool haveChain = held && ReadChain(chain, source, r.tables, r.firstCluster, n);

  ExtractTarget target = TargetOf(r, DosTimeToTimespec(r.dosDate, r.dosTime));
  target.accessTimeToo = true;
  // A file the present FAT holds, read along its chain, is the present volume's; any other is
  // judged by the claims on its clusters.
  const bool present = !r.deleted && haveChain;
  ClusterJudge judge;
  judge.deleted = r.deleted;
  judge.chained = haveChain;
  judge.present = present;
  // An entry of a folder the present volume neither holds nor made is older than anything it
  // wrote; one of a folder it does not hold is older than what it wrote since and deleted.
  const bool older = r.evidence && r.evidence->fatLayout.Older(r.parentId);
  if (r.evidence)
    judge.verdict = SectorVerdict(&r.evidence->clusters, present, older,
                                  held ? nullptr : &r.evidence->fatWrittenSinceFormat);
  ExtractSink sink(target, observer);
  if (const auto failed = sink.Create()) return AsCopyResult<FatCopyResult>(*failed);
  // Clusters placed by a layout nothing on the volume confirms may be anything.
  if (r.size > 0 && r.evidence && !r.evidence->fatLayout.Confirms(r.parentId) && !present)
    return AsCopyResult<FatCopyResult>(sink.CutAt(CutReason::Layout));
  // What the present volume wrote since the format, in folders its walk could not read, may lie
  // anywhere it gives to nobody now.
  if (r.size > 0 && older && !r.evidence->fatWrittenSinceFormatWhole)
    return AsCopyResult<FatCopyResult>(sink.CutAt(CutReason::NotChecked));
  return AsCopyResult<FatCopyResult>(
      WriteClusters(source, r.firstCluster, haveChain ? &chain : nullptr, judge, sink));
}
