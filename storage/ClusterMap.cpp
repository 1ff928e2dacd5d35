/*
 * Decides how many sectors of a run a recovered file may keep as its own. It first gathers
 * evidence: a per-cluster allocation bitset, plus sector ranges for other data, unknown areas,
 * sectors written since, and claims of three strengths. Settle must run after the marks and
 * claims, before any query: it sorts and merges each range set and derives the sectors that two
 * strong or two weak claims share. OwnSectors then splits the asked run into pieces whose clusters
 * share one allocation bit, and FirstFailure checks each piece against the settled sets.
 */
#include "storage/ClusterMap.h"

#include <algorithm>
#include <bit>

void SectorRanges::Add(uint64_t first, uint64_t count) {
  if (count == 0) return;
  // A count that would wrap past 2^64 is clamped, so first = UINT64_MAX - 1 with count 5 gives end
  // UINT64_MAX.
  const uint64_t end = count > UINT64_MAX - first ? UINT64_MAX : first + count;
  m_Ranges.push_back({first, end});
}

void SectorRanges::Settle() {
  std::sort(m_Ranges.begin(), m_Ranges.end(),
            [](const Range& a, const Range& b) { return a.first < b.first; });
  std::vector<Range> merged;
  for (const Range& r : m_Ranges) {
    // `<=` also joins ranges that only touch, so [0,4) and [4,8) become [0,8); FirstNotIn relies
    // on no two ranges being adjacent.
    if (!merged.empty() && r.first <= merged.back().end)
      merged.back().end = std::max(merged.back().end, r.end);
    else
      merged.push_back(r);
  }
  merged.shrink_to_fit();
  m_Ranges = std::move(merged);
}

// Settled ranges are disjoint and sorted, so their ends are sorted as well, which upper_bound on
// `end` needs. With [10,20), from 15 and end 30, it finds [10,20) and returns max(10,15) = 15.
uint64_t SectorRanges::FirstIn(uint64_t from, uint64_t end) const {
  // The first range that ends past `from`.
  const auto it = std::upper_bound(m_Ranges.begin(), m_Ranges.end(), from,
                                   [](uint64_t s, const Range& r) { return s < r.end; });
  if (it == m_Ranges.end() || it->first >= end) return end;
  return std::max(it->first, from);
}

uint64_t SectorRanges::FirstNotIn(uint64_t from, uint64_t end) const {
  // The range holding `from`, if any; ranges are merged, so its end is not in the set.
  const auto it = std::upper_bound(m_Ranges.begin(), m_Ranges.end(), from,
                                   [](uint64_t s, const Range& r) { return s < r.end; });
  // A found range starting after `from` means `from` itself is outside the set.
  if (it == m_Ranges.end() || it->first > from) return std::min(from, end);
  return std::min(it->end, end);
}

void ClusterMap::SetAllocationGrid(int64_t clusterBase, uint32_t sectorsPerCluster,
                                   uint64_t clusters) {
  m_ClusterBase = clusterBase;
  m_SectorsPerCluster = sectorsPerCluster;
  m_Clusters = sectorsPerCluster ? clusters : 0;
  // Whole 64-bit words, rounded up: 65 clusters take 2 words. With no sectors per cluster the grid
  // has no clusters.
  m_Allocated.assign(static_cast<size_t>((m_Clusters + 63) / 64), 0);
}

void ClusterMap::SetAllocationBits(uint64_t firstCluster, std::span<const std::byte> bits) {
  for (size_t i = 0; i < bits.size(); ++i) {
    // Each byte covers 8 clusters. Because firstCluster is a multiple of 8, c % 64 is at most 56,
    // so all 8 bits land in one word.
    const uint64_t c = firstCluster + uint64_t{i} * 8;
    if (c >= m_Clusters) break;
    const auto byte = static_cast<uint64_t>(std::to_integer<uint8_t>(bits[i]));
    m_Allocated[static_cast<size_t>(c / 64)] |= byte << (c % 64);
  }
  // A bitmap's last byte may name clusters past the grid; they stay out of it.
  if (m_Clusters % 64 != 0 && !m_Allocated.empty())
    m_Allocated.back() &= (uint64_t{1} << (m_Clusters % 64)) - 1;
}

void ClusterMap::MarkAllocated(uint64_t cluster) {
  if (cluster < m_Clusters)
    m_Allocated[static_cast<size_t>(cluster / 64)] |= uint64_t{1} << (cluster % 64);
}

bool ClusterMap::Allocated(uint64_t cluster) const {
  return cluster < m_Clusters &&
         (m_Allocated[static_cast<size_t>(cluster / 64)] >> (cluster % 64) & 1);
}

void ClusterMap::MarkOtherData(uint64_t sector, uint64_t count) {
  m_Other.Add(sector, count);
}

void ClusterMap::MarkUnknown(uint64_t sector, uint64_t count) {
  m_Unknown.Add(sector, count);
}

void ClusterMap::MarkUnknownClusters(uint64_t cluster, uint64_t count) {
  if (m_SectorsPerCluster == 0 || count == 0) return;
  // The start may lie before sector 0 when the cluster base is negative. Only the part at or past
  // sector 0 is marked, and nothing is marked if none is.
  const int64_t at = m_ClusterBase + static_cast<int64_t>(cluster * m_SectorsPerCluster);
  const int64_t first = std::max<int64_t>(at, 0);
  const int64_t end = at + static_cast<int64_t>(count * m_SectorsPerCluster);
  if (end > first) m_Unknown.Add(static_cast<uint64_t>(first), static_cast<uint64_t>(end - first));
}

void ClusterMap::MarkWrittenSince(uint64_t sector, uint64_t count) {
  m_WrittenSince.Add(sector, count);
}

void ClusterMap::MarkAllUnknown() {
  m_Unknown.Add(0, UINT64_MAX);
}

void ClusterMap::Claim(uint64_t sector, uint64_t count, ClaimStrength strength) {
  if (count == 0) return;
  const uint64_t end = count > UINT64_MAX - sector ? UINT64_MAX : sector + count;
  switch (strength) {
    case ClaimStrength::Weak:
      m_WeakClaims.push_back({sector, end});
      break;
    case ClaimStrength::Strong:
      m_StrongClaims.push_back({sector, end});
      break;
    case ClaimStrength::Present:
      m_PresentClaims.push_back({sector, end});
      break;
  }
}

namespace {

// Sorts claims and makes `shared` every sector two of them cover, `all` every sector one does.
void SettleClaims(std::vector<SectorRanges::Range>& claims, SectorRanges* all,
                  SectorRanges& shared) {
  // Both outputs are rebuilt, and claims is sorted in place, so settling twice gives the same
  // result.
  shared = SectorRanges{};
  if (all) *all = SectorRanges{};
  std::sort(
      claims.begin(), claims.end(),
      [](const SectorRanges::Range& a, const SectorRanges::Range& b) { return a.first < b.first; });
  // Example: [0,10), [5,8), [6,12). The second claim starts before reach 10, so [5,8) is shared.
  // The third is still under reach 10, so [6,10) is shared. Merged, that gives [5,10). Two
  // identical claims make their whole range shared.
  uint64_t reach = 0;  // the furthest end of the claims before this one
  for (const SectorRanges::Range& r : claims) {
    if (r.first < reach) shared.Add(r.first, std::min(r.end, reach) - r.first);
    reach = std::max(reach, r.end);
    if (all) all->Add(r.first, r.end - r.first);
  }
  shared.Settle();
  if (all) all->Settle();
}

}  // namespace

void ClusterMap::Settle() {
  m_Other.Settle();
  m_Unknown.Settle();
  m_WrittenSince.Settle();
  m_Present = SectorRanges{};
  // Present claims count only as a union, so two of them overlapping is never Claimed.
  for (const SectorRanges::Range& r : m_PresentClaims) m_Present.Add(r.first, r.end - r.first);
  m_Present.Settle();
  SettleClaims(m_StrongClaims, &m_Strong, m_StrongShared);
  // No union is kept for weak claims, since FirstFailure tests only where two of them overlap.
  SettleClaims(m_WeakClaims, nullptr, m_WeakShared);
}

uint64_t ClusterMap::SameAllocationUntil(uint64_t cluster, uint64_t limit) const {
  const bool set = Allocated(cluster);
  uint64_t c = cluster;
  while (c < limit) {
    const size_t w = static_cast<size_t>(c / 64);
    // The bits of this word from c on that differ from the run's own.
    uint64_t differ = (set ? ~m_Allocated[w] : m_Allocated[w]) >> (c % 64);
    if (differ != 0) return std::min(limit, c + static_cast<uint64_t>(std::countr_zero(differ)));
    // Moves on to the start of the next word.
    c = (c / 64 + 1) * 64;
  }
  return limit;
}

ClusterMap::Own ClusterMap::FirstFailure(uint64_t from, uint64_t end, bool allocated, bool present,
                                         ClaimStrength strength, bool older) const {
  // Starts out assuming the whole piece is the file's own.
  Own first{end - from, NotOwn::None};
  auto consider = [&](uint64_t at, NotOwn why) {
    // The earliest sector is told; at one sector the stronger evidence, listed first.
    if (at < end && at - from < first.sectors) first = {at - from, why};
  };
  consider(m_Other.FirstIn(from, end), NotOwn::Overwritten);
  if (older) consider(m_WrittenSince.FirstIn(from, end), NotOwn::Overwritten);
  if (!present) {
    // A non-present file in a cluster the present allocation has taken fails at the piece's first
    // sector.
    if (allocated) consider(from, NotOwn::Overwritten);
    consider(m_Present.FirstIn(from, end), NotOwn::Overwritten);
  }
  // What the present allocation gives a present file is its own, whoever else claims it.
  if (!(allocated && present)) {
    // A strong file's own claim is one of the strong ones, so it fails only where a second strong
    // claim overlaps.
    if (strength == ClaimStrength::Strong) {
      consider(m_StrongShared.FirstIn(from, end), NotOwn::Claimed);
    } else {
      consider(m_Strong.FirstIn(from, end), NotOwn::Claimed);
      consider(m_WeakShared.FirstIn(from, end), NotOwn::Claimed);
    }
  }
  // Checked last, so at the same sector a reason found earlier wins.
  if (!present) consider(m_Unknown.FirstIn(from, end), NotOwn::Unknown);
  return first;
}

ClusterMap::Own ClusterMap::OwnSectors(uint64_t sector, uint64_t count, bool present,
                                       ClaimStrength strength, bool older) const {
  Own own;
  const uint64_t end = count > UINT64_MAX - sector ? UINT64_MAX : sector + count;
  uint64_t at = sector;
  while (at < end) {
    // The piece from `at` on whose clusters share one allocation bit (or lie off the grid).
    uint64_t pieceEnd = end;
    bool allocated = false;
    // Negative when `at` lies before cluster 0 of the grid.
    const int64_t rel = static_cast<int64_t>(at) - m_ClusterBase;
    if (m_SectorsPerCluster != 0 && rel >= 0 &&
        static_cast<uint64_t>(rel) / m_SectorsPerCluster < m_Clusters) {
      const uint64_t c = static_cast<uint64_t>(rel) / m_SectorsPerCluster;
      // Capping span does not change lastNeeded, which is capped at m_Clusters anyway. Example:
      // base 100, 8 sectors per cluster, at 110, end 130: rel 10, c 1, lastNeeded (10+20+7)/8 = 4.
      const uint64_t span = std::min<uint64_t>(end - at, m_Clusters * m_SectorsPerCluster);
      const uint64_t lastNeeded = std::min<uint64_t>(
          m_Clusters,
          (static_cast<uint64_t>(rel) + span + m_SectorsPerCluster - 1) / m_SectorsPerCluster);
      allocated = Allocated(c);
      const uint64_t until = SameAllocationUntil(c, lastNeeded);
      const uint64_t untilSector =
          static_cast<uint64_t>(m_ClusterBase + static_cast<int64_t>(until * m_SectorsPerCluster));
      pieceEnd = std::min(end, untilSector);
    } else if (m_SectorsPerCluster != 0 && rel < 0) {
      // Before cluster 0: off the grid up to where it starts.
      pieceEnd = std::min<uint64_t>(end, static_cast<uint64_t>(m_ClusterBase));
    }
    // A piece off the grid counts as unallocated.
    const Own piece = FirstFailure(at, pieceEnd, allocated, present, strength, older);
    own.sectors += piece.sectors;
    // Stops at the first failure. `sectors` then holds the own sectors of the earlier pieces plus
    // this piece's up to the failing one.
    if (piece.why != NotOwn::None) {
      own.why = piece.why;
      return own;
    }
    // pieceEnd is always past `at`: SameAllocationUntil returns past c, because bit c matches its
    // own run.
    at = pieceEnd;
  }
  return own;
}
