// What each sector of the volume being recovered holds now, so that a file is saved as whole only
// when every sector it reads is its own. Four kinds of evidence go in:
//   - the present allocation: one bit per cluster of the volume as it is now (the live FAT, the
//     present $Bitmap), set where it gives the cluster to a file or to itself;
//   - other data: sectors that hold something else whatever any allocation says (the present
//     volume's own areas, the areas and allocation of another volume found over it);
//   - unknown: sectors whose part of the present allocation could not be read; they count as
//     neither free nor taken;
//   - claims: the sectors each found record says are its own, as the present volume's (a record
//     it holds), strongly (what a record the volume kept names: a live FAT entry's first cluster,
//     an NTFS record in use) or weakly (a deleted record's clusters, and clusters a FAT file is
//     only guessed to continue into), so that two records claiming one sector are known;
//   - written since: the sectors the present volume's own files, deleted ones too, were written
//     to after a format, which no file of the volume before it can still hold.
// Claims and the areas are kept as sorted sector ranges, which follow any cluster size a record
// was written with; only the present allocation has a grid of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// How sure a found record's claim on its sectors is.
enum class ClaimStrength : uint8_t {
  Weak,     // a deleted record's clusters, or those a file is guessed to continue into
  Strong,   // what a record the volume kept says of itself, or a folder found where it lies
  Present,  // what a record the present volume holds says of itself: its allocation now, as
            // much as the present allocation's (it stands in where that could not be read)
};

// Why a sector a file reads is not the file's own. Listed from the strongest evidence down: where
// several hold for one sector, the first is told.
enum class NotOwn : uint8_t {
  None,
  Overwritten,  // the present volume gives it to a file or to its own areas, or another volume
                // found over it does
  Claimed,      // another found record claims it, and the evidence prefers neither or the other
  Unknown,      // the part of the present allocation that would tell could not be read
};

// A sorted set of disjoint sector ranges [first, end).
class SectorRanges {
 public:
  void Add(uint64_t first, uint64_t count);
  // Sorts and merges what was added; needed before FirstIn.
  void Settle();
  // The first sector of [from, end) in the set, or end.
  uint64_t FirstIn(uint64_t from, uint64_t end) const;
  // The first sector of [from, end) not in the set, or end.
  uint64_t FirstNotIn(uint64_t from, uint64_t end) const;
  bool Empty() const { return m_Ranges.empty(); }
  size_t Count() const { return m_Ranges.size(); }

  struct Range {
    uint64_t first = 0;
    uint64_t end = 0;
  };
  const std::vector<Range>& Ranges() const { return m_Ranges; }

 private:
  std::vector<Range> m_Ranges;
};

class ClusterMap {
 public:
  // The present allocation's grid: cluster c covers the sectors from clusterBase + c x
  // sectorsPerCluster. Every cluster starts free. A map without a grid has no present volume
  // (a volume found without its boot sector).
  void SetAllocationGrid(int64_t clusterBase, uint32_t sectorsPerCluster, uint64_t clusters);
  uint64_t Clusters() const { return m_Clusters; }
  // Bits of a cluster bitmap ($Bitmap's layout: bit i of byte j, lowest first, is cluster
  // firstCluster + 8j + i); firstCluster is a multiple of 8. Clusters past the grid are left out.
  void SetAllocationBits(uint64_t firstCluster, std::span<const std::byte> bits);
  void MarkAllocated(uint64_t cluster);
  bool Allocated(uint64_t cluster) const;

  void MarkOtherData(uint64_t sector, uint64_t count);
  void MarkUnknown(uint64_t sector, uint64_t count);
  void MarkUnknownClusters(uint64_t cluster, uint64_t count);
  // Nothing of the present allocation could be read.
  void MarkAllUnknown();
  void Claim(uint64_t sector, uint64_t count, ClaimStrength strength);
  void MarkWrittenSince(uint64_t sector, uint64_t count);
  // After Marks and Claims: sorts the ranges and finds the sectors two records claim. OwnSectors
  // answers from what was settled; more may be marked and claimed and settled again.
  void Settle();

  struct Own {
    uint64_t sectors = 0;       // from the first one asked about, those that are the file's own
    NotOwn why = NotOwn::None;  // why the next one is not (None: all asked about are)
  };
  // How many of `count` sectors from `sector` on a file may take as its own. present: the file
  // is one the present volume holds (a record of the present $MFT in use, a FAT file read along
  // its chain in the present FAT): the present allocation then gives it its clusters, and no
  // unreadable part of it can have given them to another file. strength: the file's own claim on
  // these sectors.
  //   - other data, and (but for a present file) a cluster the present allocation or a present
  //     record gives away, are Overwritten;
  //   - a sector another record claims strongly is Claimed, unless this file's claim is strong
  //     and no other strong claim is there (then it is only weak claims against a strong one);
  //     a weak claim loses to any other claim;
  //   - (but for a present file) a sector whose allocation could not be read is Unknown;
  //   - for an older file (one of the volume before a format: its folder is none the present
  //     volume holds) a sector written since is Overwritten, whatever it claims.
  Own OwnSectors(uint64_t sector, uint64_t count, bool present, ClaimStrength strength,
                 bool older = false) const;

 private:
  // The first sector of [from, end) that is not the file's own, and why.
  Own FirstFailure(uint64_t from, uint64_t end, bool allocated, bool present,
                   ClaimStrength strength, bool older) const;
  // The end of the run of clusters from `cluster` on that share its allocation bit, at most
  // `limit`.
  uint64_t SameAllocationUntil(uint64_t cluster, uint64_t limit) const;

  int64_t m_ClusterBase = 0;
  uint32_t m_SectorsPerCluster = 0;
  uint64_t m_Clusters = 0;
  std::vector<uint64_t> m_Allocated;  // one bit per cluster of the grid
  SectorRanges m_Other;
  SectorRanges m_Unknown;
  SectorRanges m_WrittenSince;
  std::vector<SectorRanges::Range> m_StrongClaims;
  std::vector<SectorRanges::Range> m_WeakClaims;
  std::vector<SectorRanges::Range> m_PresentClaims;
  SectorRanges m_Present;       // the sectors the records the present volume holds claim
  SectorRanges m_Strong;        // the sectors any strong claim covers
  SectorRanges m_StrongShared;  // those two strong claims cover
  SectorRanges m_WeakShared;    // those two weak claims cover
};
