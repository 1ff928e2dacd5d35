#include "engine/scans/FatFolderGeometry.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// The cluster sizes, in sectors, a FAT volume can have.
constexpr bool IsClusterSize(uint64_t c) {
  return c >= 1 && c <= 128 && (c & (c - 1)) == 0;
}

// Each folder is paired with this many of the next ones on the disk: the folders of one volume
// mostly lie next to each other, so a stray copy between them costs no placement its votes.
constexpr size_t kNeighbours = 3;
// The placements the pairs name most often are counted against every folder.
constexpr size_t kCandidates = 8;

struct Key {
  uint32_t spc;
  int64_t base;
  bool operator==(const Key&) const = default;
};
struct KeyHash {
  size_t operator()(const Key& k) const { return std::hash<int64_t>()(k.base) * 31 + k.spc; }
};

uint32_t Agreeing(std::span<const DotSector> folders, const ClusterPlacement& p) {
  uint32_t n = 0;
  for (const DotSector& d : folders) n += p.Places(d) ? 1 : 0;
  return n;
}

}  // namespace

FolderGeometry JudgeFolderGeometry(std::span<const DotSector> folders, ClusterPlacement present) {
  FolderGeometry asNow{FolderPlacement::Present, present, Agreeing(folders, present)};
  if (folders.empty() || asNow.agreeing >= kFoldersThatSettle) return asNow;

  // The placements two folders near each other agree on.
  std::vector<DotSector> bySector(folders.begin(), folders.end());
  std::sort(bySector.begin(), bySector.end(),
            [](const DotSector& a, const DotSector& b) { return a.sector < b.sector; });
  std::unordered_map<Key, uint32_t, KeyHash> votes;
  for (size_t i = 0; i < bySector.size(); ++i) {
    const DotSector& a = bySector[i];
    for (size_t j = i + 1; j < bySector.size() && j <= i + kNeighbours; ++j) {
      const DotSector& b = bySector[j];
      if (b.cluster <= a.cluster || a.cluster < 2) continue;
      const uint64_t sectors = b.sector - a.sector, clusters = b.cluster - a.cluster;
      if (sectors % clusters != 0 || !IsClusterSize(sectors / clusters)) continue;
      const uint32_t spc = static_cast<uint32_t>(sectors / clusters);
      ++votes[Key{spc, static_cast<int64_t>(a.sector) - int64_t{a.cluster} * spc}];
    }
  }
  std::vector<std::pair<uint32_t, Key>> ranked;
  ranked.reserve(votes.size());
  for (const auto& [key, n] : votes) ranked.emplace_back(n, key);
  const size_t keep = std::min(kCandidates, ranked.size());
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(keep),
                    ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

  // The other placement the most folders agree with, and whether another matches its count.
  ClusterPlacement best;
  uint32_t bestCount = 0;
  bool tied = false;
  for (size_t i = 0; i < keep; ++i) {
    const ClusterPlacement p{ranked[i].second.spc, ranked[i].second.base};
    if (p == present) continue;
    const uint32_t n = Agreeing(folders, p);
    if (n > bestCount) {
      best = p;
      bestCount = n;
      tied = false;
    } else if (n == bestCount) {
      tied = true;
    }
  }
  // One folder where the boot sector puts it is strong evidence for its layout too: another one
  // must be agreed by a few more before it is taken.
  const uint32_t needed = asNow.agreeing == 0 ? 2 : kFoldersAgainstOne;
  if (bestCount >= needed && !tied) return {FolderPlacement::Other, best, bestCount};
  if (asNow.agreeing >= 1) return asNow;
  return {FolderPlacement::None, present, 0};
}
