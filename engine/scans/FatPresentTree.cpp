#include "engine/scans/FatPresentTree.h"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/records/ScanState.h"
#include "engine/scans/FatDirectoryWalk.h"
#include "storage/SectorIo.h"
#include "storage/SourceRead.h"
#include "storage/fat/FatAllocation.h"
#include "storage/fat/FatChain.h"
#include "storage/fat/FatDirEntry.h"

namespace {

// Whether cluster c of v opens with a "." entry naming c; nothing when its sector cannot be read.
std::optional<bool> OpensAsItself(std::string_view device, const FatVolume& v, uint32_t c,
                                  std::vector<std::byte>& sector) {
  const int64_t at = v.ClusterSector(c);
  if (at < 0) return false;
  std::fill(sector.begin(), sector.end(), std::byte{0});
  if (ReadSectors(device, at, 1, sector) != 1) return std::nullopt;
  return StartsWithDotEntries(sector) && FatDirEntry(sector).DotCluster() == c;
}

// The walks kept for the current scan, and what each was made from: two, as the lists may have
// been read with a layout other than the present volume's, and each may be asked for.
struct KeptTree {
  std::string device;
  SourceKind kind = SourceKind::Device;
  int64_t startSector = 0;
  int64_t endSector = 0;
  FatVolume volume{};
  uint64_t generation = 0;
  std::optional<FatPresentTree> tree;
};
std::array<KeptTree, 2> g_KeptTrees;
size_t g_NextKept = 0;

}  // namespace

FatPresentTree ReadFatPresentTree(std::string_view device, const FatVolume& present,
                                  std::optional<uint32_t> allocatedEnd) {
  FatPresentTree tree;
  if (present.bits == 0 || present.sectorsPerCluster == 0 || present.fat1Start == 0) return tree;
  FatTable table(present, present.fat1Start, 128);
  table.FallBackTo(present.fat2Start);
  FatDirectoryReader reader(device, present, table);
  std::vector<std::byte> sector(present.sectorBytes);
  // Folders to read: first cluster, and whether it is deleted.
  std::deque<std::pair<uint32_t, bool>> toRead;
  // Sectors of the folder being read that its entries are taken from (a deleted folder's first
  // cluster only); empty: all of them.
  int64_t from = 0, end = 0;
  const auto take = [&](const FatEntry& e) {
    if (end > from && (e.sector < from || e.sector >= end)) return FatWalk::GoOn;
    const bool deleted = e.deleted == 'y';
    if (e.IsDirectory()) {
      if (!present.IsDataCluster(e.cluster) || tree.folders.count(e.cluster) != 0)
        return FatWalk::GoOn;
      if (tree.folders.size() >= kMostPresentFolders) {
        ++tree.unread;
        return FatWalk::GoOn;
      }
      const std::optional<uint32_t> next = table.Entry(e.cluster);
      const bool held = !deleted && next && *next != 0;
      std::optional<bool> opens;
      if (!held && !(opens = OpensAsItself(device, present, e.cluster, sector))) ++tree.unread;
      if (held || opens.value_or(false)) {
        tree.folders.insert(e.cluster);
        toRead.emplace_back(e.cluster, !held);
      }
    } else if (deleted && e.raw.Size() != 0 && present.IsDataCluster(e.cluster)) {
      tree.deletedFiles.push_back({e.cluster, e.raw.Size()});
    }
    return FatWalk::GoOn;
  };
  tree.allocatedEnd = allocatedEnd ? *allocatedEnd : FatAllocatedEnd(device, present);
  reader.ReadRoot(take);
  while (!toRead.empty()) {
    const auto [id, deleted] = toRead.front();
    toRead.pop_front();
    from = deleted ? present.ClusterSector(id) : 0;
    end = deleted ? from + present.sectorsPerCluster : 0;
    reader.ReadFolder(id, deleted, take);
  }
  tree.unread += reader.UnreadClusters() + table.UnreadEntries();
  return tree;
}

const FatPresentTree& FatPresentTreeOfScan(const FatVolume& present,
                                           std::optional<uint32_t> allocatedEnd) {
  const SourceRead read = CurrentSourceRead();
  const uint64_t generation = g_ScanState.listsGeneration.load();
  for (const KeptTree& k : g_KeptTrees)
    if (k.tree && k.device == read.device && k.kind == read.kind &&
        k.startSector == read.startSector && k.endSector == read.endSector && k.volume == present &&
        k.generation == generation)
      return *k.tree;
  KeptTree& k = g_KeptTrees[g_NextKept];
  g_NextKept = (g_NextKept + 1) % g_KeptTrees.size();
  k.tree = ReadFatPresentTree(read.device, present, allocatedEnd);
  k.device = read.device;
  k.kind = read.kind;
  k.startSector = read.startSector;
  k.endSector = read.endSector;
  k.volume = present;
  k.generation = generation;
  return *k.tree;
}

void ResetFatPresentTree() {
  g_KeptTrees = {};
  g_NextKept = 0;
}
