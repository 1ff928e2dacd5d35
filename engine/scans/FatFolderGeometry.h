// Where a formatted FAT volume's old clusters lie, told by its folders. A quick format writes a new
// boot sector, which may place the data area elsewhere than the old one did (other reserved
// sectors, another FAT size, another cluster size), while every old folder still opens with a "."
// entry that names the cluster it lies in. A folder at sector t whose "." names cluster G agrees
// with a placement (sectors per cluster c, cluster-0 sector K) when t = K + c x G; two folders
// with different clusters fix c and K, and every further one confirms or contradicts them.
//
// The formatted scan reads the old folders and copies their files with the placement chosen
// here: the present boot sector's while the folders agree with it, the one they agree with
// otherwise, and none at all when they agree with none, since clusters read through a placement
// the folders contradict are other files' bytes.
#pragma once

#include <cstdint>
#include <span>

// A sector that opens a folder ("." and ".." entries): where it lies and the cluster its "." names.
struct DotSector {
  uint64_t sector = 0;
  uint32_t cluster = 0;
};

struct ClusterPlacement {
  uint32_t sectorsPerCluster = 0;
  int64_t clusterBase = 0;  // sector of cluster 0; cluster c starts at clusterBase + c x spc
  bool operator==(const ClusterPlacement&) const = default;
  // True when the folder at d lies where this placement puts its cluster.
  bool Places(const DotSector& d) const {
    return sectorsPerCluster != 0 && d.cluster >= 2 &&
           clusterBase + int64_t{d.cluster} * sectorsPerCluster == static_cast<int64_t>(d.sector);
  }
};

enum class FolderPlacement {
  Present,  // the folders agree with the present boot sector, or nothing contradicts it
  Other,    // they agree with another placement, not with the present one
  None,     // they contradict the present one and no other is agreed by two of them
};

struct FolderGeometry {
  FolderPlacement verdict = FolderPlacement::Present;
  ClusterPlacement placement;  // the placement to read with (the present one unless Other)
  uint32_t agreeing = 0;       // folders that lie where it puts them
};

// Folders that lie where the present placement puts them and settle the question at once: two
// folders that agree by chance with a placement they were not written with cannot both do so.
inline constexpr uint32_t kFoldersThatSettle = 2;
// Folders another placement needs when one folder agrees with the present one (a folder and a
// stray copy of another always agree on some placement).
inline constexpr uint32_t kFoldersAgainstOne = 3;

// Judges the folders found (any order; several may name one cluster) against the present
// placement. Let P be the folders that agree with it and B those that agree with the other
// placement most of them agree with:
//   - Present when P >= kFoldersThatSettle, when P is 1 and B is below kFoldersAgainstOne, or
//     when no folder was found;
//   - Other when P is 0 and B >= 2, or P is 1 and B >= kFoldersAgainstOne, and no other
//     placement is agreed by as many;
//   - None otherwise: folders were found and none lies where any placement puts two of them.
FolderGeometry JudgeFolderGeometry(std::span<const DotSector> folders, ClusterPlacement present);
