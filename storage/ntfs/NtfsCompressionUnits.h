// How the runs of a compressed NTFS attribute lay out its compression units. The attribute's
// virtual clusters are cut into units of 2^n clusters (n from the attribute header); each unit is
// one of four kinds by the runs that cover it:
//   Sparse      no real clusters: the unit reads as zeros;
//   Stored      real clusters only, the whole unit of them: the unit is stored as it is (it did
//               not compress);
//   Compressed  real clusters, then sparse ones: the real clusters hold the unit in LZNT1
//               (storage/ntfs/NtfsLznt1.h);
//   Damaged     what NTFS never writes, so what the unit holds cannot be told: real clusters
//               after sparse ones (its pieces are the real clusters before the sparse ones); or a
//               unit the runs end inside: with real clusters only (the rest of the unit, stored
//               or sparse, is lost, and its real clusters may be the start of an LZNT1 stream),
//               or before the attribute's last cluster (the runs that map the rest are lost).
// A compressed attribute is allocated in whole units, so only a damaged run list ends inside one;
// a unit cut short where the attribute's allocation itself ends is taken by its runs as any other.
// Whole units that lie in one sparse run come as one Sparse unit covering them all, so a hole far
// larger than the volume is one step.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/ntfs/NtfsRunList.h"

inline constexpr uint8_t kNtfsCompressionUnitExponent = 4;

struct NtfsCompressionUnit {
  enum class Kind { Sparse, Stored, Compressed, Damaged };
  struct Piece {
    uint64_t startSector = 0;  // absolute on the source
    uint64_t sectors = 0;
  };
  Kind kind = Kind::Sparse;
  uint64_t coveredSectors =
      0;                      // sectors of the unit the runs cover (the unit's size but at the end)
  std::vector<Piece> pieces;  // the real clusters that hold it, in order, adjacent ones joined
  uint64_t RealSectors() const;
};

// Walks the units of the first runCount runs, unitSectors sectors each. attributeSectors is the
// attribute's whole length in sectors (its allocated size, which for a compressed attribute counts
// its sparse clusters too); 0 when it is not known, and then every unit the runs end inside is
// Damaged.
class NtfsCompressionUnits {
 public:
  NtfsCompressionUnits(const NtfsRunArrays& runs, size_t runCount, uint64_t unitSectors,
                       uint64_t attributeSectors = 0)
      : m_Runs(runs),
        m_Count(std::min(runCount, runs.Count())),
        m_UnitSectors(unitSectors),
        m_AttributeSectors(attributeSectors) {}
  // The next unit; false when the runs are used up (or the unit size is 0).
  bool Next(NtfsCompressionUnit& unit);

 private:
  const NtfsRunArrays& m_Runs;
  size_t m_Count;
  uint64_t m_UnitSectors;
  uint64_t m_AttributeSectors;
  size_t m_Run = 0;       // the run the next unit starts in
  uint64_t m_Offset = 0;  // sectors of that run already taken
  uint64_t m_Walked = 0;  // sectors of the attribute the units so far covered
};

// The compression unit's size in clusters from the attribute header's exponent (8 bits at 34 of
// a non-resident header); 0 unless the exponent is kNtfsCompressionUnitExponent (NTFS writes LZNT1
// data in units of 16 clusters only: any other value is a damaged header, whose clusters cut
// into other units would decode into garbage) and the unit stays within maxBytes with clusters of
// clusterBytes.
uint64_t NtfsCompressionUnitClusters(uint8_t exponent, uint64_t clusterBytes, uint64_t maxBytes);
