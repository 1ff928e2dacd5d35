#include "engine/scans/FatPresentTree.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "engine/scans/FatDirectoryWalk.h"
#include "storage/SectorIo.h"
#include "storage/fat/FatAllocation.h"
#include "storage/fat/FatChain.h"
#include "storage/fat/FatDirEntry.h"

namespace {

// Whether cluster c of v opens with a "." entry naming c.
bool OpensAsItself(std::string_view device, const FatVolume& v, uint32_t c,
                   std::vector<std::byte>& sector) {
  const int64_t at = v.ClusterSector(c);
  std::fill(sector.begin(), sector.end(), std::byte{0});
  return at >= 0 && ReadSectors(device, at, 1, sector) == 1 && StartsWithDotEntries(sector) &&
         FatDirEntry(sector).DotCluster() == c;
}

}  // namespace

FatPresentTree ReadFatPresentTree(std::string_view device, const FatVolume& present) {
  FatPresentTree tree;
  if (present.bits == 0 || present.sectorsPerCluster == 0 || present.fat1Start == 0) return tree;
  FatTable table(present, present.fat1Start, 128);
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
      if (!present.IsDataCluster(e.cluster) || tree.folders.count(e.cluster) != 0 ||
          tree.folders.size() >= kMostPresentFolders)
        return FatWalk::GoOn;
      const std::optional<uint32_t> next = table.Entry(e.cluster);
      const bool held = !deleted && next && *next != 0;
      if (held || OpensAsItself(device, present, e.cluster, sector)) {
        tree.folders.insert(e.cluster);
        toRead.emplace_back(e.cluster, !held);
      }
    } else if (deleted && e.raw.Size() != 0 && present.IsDataCluster(e.cluster)) {
      tree.deletedFiles.push_back({e.cluster, e.raw.Size()});
    }
    return FatWalk::GoOn;
  };
  tree.allocatedEnd = FatAllocatedEnd(device, present);
  reader.ReadRoot(take);
  while (!toRead.empty()) {
    const auto [id, deleted] = toRead.front();
    toRead.pop_front();
    from = deleted ? present.ClusterSector(id) : 0;
    end = deleted ? from + present.sectorsPerCluster : 0;
    reader.ReadFolder(id, deleted, take);
  }
  return tree;
}
