/*
 * Splits a non-resident attribute's runs into compression units, one per call to Next, and classes
 * each as sparse, stored, compressed or damaged from the mix of hole and real sectors it covers.
 * Next keeps its place in the runs (run index, offset into that run, sectors walked so far)
 * between calls, so units come out in order from where the walk stands. It returns false once the
 * runs are used up or the unit size is zero.
 */
#include "storage/ntfs/NtfsCompressionUnits.h"

#include <algorithm>

// Counts only the real sectors of the pieces; the hole part of a compressed unit is covered but
// not stored.
uint64_t NtfsCompressionUnit::RealSectors() const {
  uint64_t total = 0;
  for (const Piece& p : pieces) total += p.sectors;
  return total;
}

bool NtfsCompressionUnits::Next(NtfsCompressionUnit& unit) {
  unit.kind = NtfsCompressionUnit::Kind::Sparse;
  unit.coveredSectors = 0;
  unit.pieces.clear();
  if (m_UnitSectors == 0) return false;
  if (m_Run < m_Count && m_Runs.IsSparse(m_Run)) {
    const uint64_t left = m_Runs.lengths[m_Run] - std::min(m_Offset, m_Runs.lengths[m_Run]);
    // Example: with 16-sector units and 50 hole sectors left, one Sparse unit covers 48 sectors,
    // and the last 2 begin the next unit.
    if (left / m_UnitSectors >= 2) {
      // Whole units inside one hole: one step, however many there are.
      unit.coveredSectors = left / m_UnitSectors * m_UnitSectors;
      m_Offset += unit.coveredSectors;
      m_Walked += unit.coveredSectors;
      return true;
    }
  }
  bool sparseSeen = false;
  bool realAfterSparse = false;
  while (unit.coveredSectors < m_UnitSectors && m_Run < m_Count) {
    const uint64_t left = m_Runs.lengths[m_Run] - std::min(m_Offset, m_Runs.lengths[m_Run]);
    const uint64_t take = std::min(left, m_UnitSectors - unit.coveredSectors);
    if (m_Runs.IsSparse(m_Run)) {
      sparseSeen = sparseSeen || take > 0;
    } else if (take > 0 && sparseSeen) {
      realAfterSparse = true;
    } else if (take > 0) {
      const uint64_t start = m_Runs.starts[m_Run] + m_Offset;
      if (!unit.pieces.empty() &&
          unit.pieces.back().startSector + unit.pieces.back().sectors == start)
        unit.pieces.back().sectors += take;
      else
        unit.pieces.push_back({start, take});
    }
    unit.coveredSectors += take;
    m_Offset += take;
    if (m_Offset >= m_Runs.lengths[m_Run]) {
      ++m_Run;
      m_Offset = 0;
    }
  }
  if (unit.coveredSectors == 0) return false;
  m_Walked += unit.coveredSectors;
  // The runs end inside this unit. Real clusters alone are not a stored unit then (a stored unit
  // fills all of it), and before the attribute's end the runs of its rest are lost.
  const bool cutShort = unit.coveredSectors < m_UnitSectors;
  const bool runsLost = m_AttributeSectors == 0 || m_Walked < m_AttributeSectors;
  if (realAfterSparse || (cutShort && (!sparseSeen || runsLost)))
    unit.kind = NtfsCompressionUnit::Kind::Damaged;
  else if (!unit.pieces.empty())
    unit.kind =
        sparseSeen ? NtfsCompressionUnit::Kind::Compressed : NtfsCompressionUnit::Kind::Stored;
  return true;
}

uint64_t NtfsCompressionUnitClusters(uint8_t exponent, uint64_t clusterBytes, uint64_t maxBytes) {
  if (exponent != kNtfsCompressionUnitExponent || clusterBytes == 0) return 0;
  const uint64_t clusters = uint64_t{1} << exponent;
  // Any other exponent gives 0, as does a unit whose bytes would pass maxBytes; comparing by
  // division keeps clusters × clusterBytes from overflowing.
  return clusters > maxBytes / clusterBytes ? 0 : clusters;
}
