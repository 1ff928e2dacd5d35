// How a file's copy asks the volume's evidence (engine/scans/ScanEvidence.h) about the sectors it
// is about to read, so that the file ends before the first cluster that is not its own.
#pragma once

#include <cstdint>

#include "storage/ClusterMap.h"

class SectorVerdict {
 public:
  // Nothing is judged: every sector passes (a preview, a caller without evidence).
  SectorVerdict() = default;
  // present: the file is one the present volume holds; older: one of the volume before a format
  // (ClusterMap::OwnSectors). `overwritten`, where given, holds sectors written over since the
  // file was written, whatever the map says of them (a formatted volume's old file: what the
  // present volume wrote since the format, though it deleted it again).
  SectorVerdict(const ClusterMap* map, bool present, bool older = false,
                const SectorRanges* overwritten = nullptr)
      : m_Map(map), m_Present(present), m_Older(older), m_Overwritten(overwritten) {}

  bool Judges() const { return m_Map != nullptr; }

  // The sectors of [sector, sector + count) the file may take, as whole clusters of
  // clusterSectors counted from `sector`, and why the next one may not (None: all of them).
  ClusterMap::Own Own(uint64_t sector, uint64_t count, ClaimStrength strength,
                      uint32_t clusterSectors) const {
    if (!m_Map) return {count, NotOwn::None};
    ClusterMap::Own own = m_Map->OwnSectors(sector, count, m_Present, strength, m_Older);
    if (m_Overwritten) {
      const uint64_t end = count > UINT64_MAX - sector ? UINT64_MAX : sector + count;
      const uint64_t at = m_Overwritten->FirstIn(sector, end);
      if (at < end && at - sector <= own.sectors) own = {at - sector, NotOwn::Overwritten};
    }
    if (own.why != NotOwn::None && clusterSectors > 1) own.sectors -= own.sectors % clusterSectors;
    return own;
  }

 private:
  const ClusterMap* m_Map = nullptr;
  bool m_Present = false;
  bool m_Older = false;
  const SectorRanges* m_Overwritten = nullptr;
};
