/*
 * Reads a FAT volume's allocation table in chunks of 384 sectors and reports each cluster from 2
 * up as allocated, free or unknown, taking sectors the first table could not give from the second
 * copy one at a time. ForEachEntry feeds three callers, each of which first checks Readable.
 * FatReadPresentAllocation marks allocated clusters on the ClusterMap's cluster grid and merges
 * unknown clusters into runs. FatMarkVolumeAsOtherData merges clusters of one state into sector
 * ranges of other or unknown data. FatAllocatedEnd keeps one past the last cluster that is not
 * free.
 */
#include "storage/fat/FatAllocation.h"

#include <algorithm>
#include <vector>

#include "platform/ByteOrder.h"
#include "storage/UnitReread.h"

namespace {

// Sectors per read of a table: a multiple of 3, so that 12-bit entries, which come in pairs of 3
// bytes, never straddle two reads.
constexpr uint32_t kTableReadSectors = 384;

// Calls each(cluster, state) for clusters 2 .. limit - 1 of the table: state 1 allocated, 0 free,
// -1 unknown (its entry lies in a sector neither copy of the table gave).
template <class Each>
void ForEachEntry(std::string_view device, const FatVolume& v, Each each) {
  const uint32_t bps = v.sectorBytes;
  const uint64_t entriesEnd = v.clusterLimit;
  std::vector<std::byte> chunk(size_t{kTableReadSectors} * bps);
  std::vector<std::byte> second(bps);
  std::vector<uint8_t> ok(kTableReadSectors);
  const uint64_t bytesPerChunk = uint64_t{kTableReadSectors} * bps;
  // Bytes of the table that name the clusters below the limit.
  const uint64_t tableBytes = v.bits == 12 ? (entriesEnd * 3 + 1) / 2 : entriesEnd * (v.bits / 8);
  for (uint64_t first = 0; first < tableBytes; first += bytesPerChunk) {
    const uint64_t bytes = std::min(bytesPerChunk, tableBytes - first);
    const auto sectors = static_cast<uint32_t>((bytes + bps - 1) / bps);
    const auto part = std::span(chunk).first(size_t{sectors} * bps);
    // Zeroing stops bytes of the previous chunk from standing in for sectors this read fails to
    // fill.
    std::fill(part.begin(), part.end(), std::byte{0});
    const auto okPart = std::span(ok).first(sectors);
    const int64_t at = static_cast<int64_t>(v.fat1Start + first / bps);
    ReadSectorsByUnit(device, at, sectors, 1, part, okPart);
    for (uint32_t s = 0; s < sectors; ++s) {
      // Only sectors the first table failed to give are retried, and only when a distinct second
      // copy exists.
      if (okPart[s] || v.fat2Start == 0 || v.fat2Start == v.fat1Start) continue;
      std::fill(second.begin(), second.end(), std::byte{0});
      const int64_t copy = static_cast<int64_t>(v.fat2Start + first / bps + s);
      // The second copy is read one sector at a time, so a bad sector there costs only its own
      // entries.
      if (ReadSectorsByUnit(device, copy, 1, 1, second) == 1) {
        std::copy(second.begin(), second.end(), part.begin() + size_t{s} * bps);
        okPart[s] = 1;
      }
    }
    // The clusters whose entries begin in this read.
    const uint64_t c0 = v.bits == 12 ? first * 2 / 3 : first / (v.bits / 8);
    const uint64_t c1 = std::min<uint64_t>(
        entriesEnd, c0 + (v.bits == 12 ? bytesPerChunk * 2 / 3 : bytesPerChunk / (v.bits / 8)));
    for (uint64_t c = std::max<uint64_t>(c0, 2); c < c1; ++c) {
      const uint64_t off = (v.bits == 12 ? c * 3 / 2 : c * (v.bits / 8)) - first;
      const uint64_t last = off + (v.bits == 32 ? 3 : 1);
      // An entry whose bytes run past this read, or lie in a sector neither copy gave, is reported
      // as unknown rather than guessed.
      if (last >= bytes || !okPart[static_cast<size_t>(off / bps)] ||
          !okPart[static_cast<size_t>(last / bps)]) {
        each(c, -1);
        continue;
      }
      uint32_t entry = 0;
      if (v.bits == 12) {
        const uint16_t pair = bo::LoadLe16(part, static_cast<size_t>(off));
        // Each pair of FAT12 entries shares 3 bytes. Cluster 2 reads bytes 3 and 4 and keeps the
        // low 12 bits; cluster 3 reads bytes 4 and 5 and keeps the high 12 bits.
        entry = c % 2 == 0 ? pair & 0x0FFF : pair >> 4;
      } else if (v.bits == 16) {
        entry = bo::LoadLe16(part, static_cast<size_t>(off));
      } else {
        // Masking the top four bits keeps those bits from making a free FAT32 entry count as
        // allocated.
        entry = bo::LoadLe32(part, static_cast<size_t>(off)) & 0x0FFFFFFF;
      }
      each(c, entry != 0 ? 1 : 0);
    }
  }
}

bool Readable(const FatVolume& v) {
  return v.bits != 0 && v.sectorsPerCluster != 0 && v.sectorBytes != 0 && v.fat1Start != 0 &&
         v.fatSectors != 0 && v.clusterLimit > 2;
}

// Sectors from the boot sector to the first data cluster.
void MarkAreas(const FatVolume& v, uint64_t volumeStart, ClusterMap& map) {
  // The data area starts at cluster 2. Everything from the boot sector up to it is marked, but
  // only when it lies after volumeStart.
  const int64_t data = v.ClusterSector(2);
  if (data > static_cast<int64_t>(volumeStart))
    map.MarkOtherData(volumeStart, static_cast<uint64_t>(data) - volumeStart);
}

}  // namespace

bool FatReadPresentAllocation(std::string_view device, const FatVolume& v, uint64_t volumeStart,
                              ClusterMap& map, uint32_t* allocatedEnd) {
  // This is set before the Readable test, so a false return still leaves 2.
  if (allocatedEnd) *allocatedEnd = 2;
  if (!Readable(v)) return false;
  map.SetAllocationGrid(v.clusterBase, v.sectorsPerCluster, v.clusterLimit);
  MarkAreas(v, volumeStart, map);
  uint64_t unknownFrom = 0, unknownCount = 0;
  auto flush = [&] {
    if (unknownCount) map.MarkUnknownClusters(unknownFrom, unknownCount);
    unknownCount = 0;
  };
  ForEachEntry(device, v, [&](uint64_t c, int state) {
    // Unknown clusters also raise the end, matching FatAllocatedEnd.
    if (state != 0 && allocatedEnd) *allocatedEnd = static_cast<uint32_t>(c + 1);
    if (state == 1) map.MarkAllocated(c);
    if (state != -1) return;
    // Clusters arrive in ascending order, so a cluster adjoining the open run simply extends it.
    if (unknownCount && unknownFrom + unknownCount == c) {
      ++unknownCount;
      return;
    }
    flush();
    unknownFrom = c;
    unknownCount = 1;
  });
  // This flush ends the run still open after the last entry.
  flush();
  return true;
}

void FatMarkVolumeAsOtherData(std::string_view device, const FatVolume& v, uint64_t volumeStart,
                              ClusterMap& map) {
  if (v.bits == 0 || v.sectorsPerCluster == 0) return;
  MarkAreas(v, volumeStart, map);
  const uint64_t spc = v.sectorsPerCluster;
  if (!Readable(v)) {
    // Without its table nothing tells which of its clusters it gives away.
    const int64_t data = v.ClusterSector(2);
    // For example, a limit of 1000 with 4 sectors per cluster marks 998 × 4 = 3992 sectors as
    // unknown.
    if (data >= 0 && v.clusterLimit > 2)
      map.MarkUnknown(static_cast<uint64_t>(data), (v.clusterLimit - 2) * spc);
    return;
  }
  // Runs of clusters in one state, so that a volume full of files costs a few ranges.
  uint64_t runFrom = 0, runCount = 0;
  int runState = 0;
  auto flush = [&] {
    const int64_t at = v.ClusterSector(static_cast<uint32_t>(runFrom));
    // Free runs are flushed as well, but they mark nothing.
    if (runCount && at >= 0) {
      if (runState == 1) map.MarkOtherData(static_cast<uint64_t>(at), runCount * spc);
      if (runState == -1) map.MarkUnknown(static_cast<uint64_t>(at), runCount * spc);
    }
    runCount = 0;
  };
  ForEachEntry(device, v, [&](uint64_t c, int state) {
    if (runCount && state == runState && runFrom + runCount == c) {
      ++runCount;
      return;
    }
    flush();
    runFrom = c;
    runCount = 1;
    runState = state;
  });
  flush();
}

uint32_t FatAllocatedEnd(std::string_view device, const FatVolume& v) {
  uint64_t end = 2;
  if (!Readable(v)) return static_cast<uint32_t>(end);
  ForEachEntry(device, v, [&](uint64_t c, int state) {
    if (state != 0) end = c + 1;
  });
  return static_cast<uint32_t>(end);
}
