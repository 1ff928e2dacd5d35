/*
 * Finds evidence of the cluster size a volume was written with, in the records numbered
 * kNtfsMftRecord, kNtfsMftMirrorRecord and kNtfsBootRecord and in a directory's index allocation.
 * The unnamed $DATA's allocated size over its cluster count gives the cluster bytes. The first
 * run's cluster, checked against the sector the record or INDX block was found at, confirms them.
 * Confirmed sizes are kept per volume start in g_NtfsWrittenClusterSizes, which
 * ResetNtfsWrittenClusterSizes empties, NoteNtfsWrittenClusterSize adds to once per pair and
 * NtfsWrittenClusterSizesOf reads.
 */
#include "storage/ntfs/NtfsWrittenLayout.h"

#include <algorithm>

#include "storage/ntfs/NtfsAttributes.h"
#include "storage/ntfs/NtfsRecord.h"

std::vector<NtfsWrittenClusterSize> g_NtfsWrittenClusterSizes;

namespace {

// Offsets within a non-resident attribute; a header shorter than 64 bytes is not read for them.
constexpr size_t kHighestVcnField = 24;
constexpr size_t kAllocatedSizeField = 40;
constexpr size_t kNonResidentHeaderBytes = 64;

bool IsPowerOfTwo(uint64_t v) {
  return v != 0 && (v & (v - 1)) == 0;
}

// The first run's cluster: its offset field read from cluster 0. Nothing for a run list that
// starts with a sparse run, a negative cluster or a field wider than 8 bytes.
std::optional<uint64_t> FirstCluster(bo::Bytes runList) {
  if (runList.empty()) return std::nullopt;
  const uint8_t h = bo::Load8(runList, 0);
  const size_t lengthBytes = h & 0x0F, offsetBytes = h >> 4;
  if (h == 0 || lengthBytes == 0 || offsetBytes == 0 || lengthBytes > 8 || offsetBytes > 8 ||
      1 + lengthBytes + offsetBytes > runList.size())
    return std::nullopt;
  uint64_t cluster = 0;
  for (size_t i = 0; i < offsetBytes; ++i)
    cluster |= uint64_t{bo::Load8(runList, 1 + lengthBytes + i)} << (8 * i);
  // Byte lengthBytes + offsetBytes is the delta's top byte, and its high bit marks a negative
  // cluster: offset bytes 00 80 give nothing.
  if ((bo::Load8(runList, lengthBytes + offsetBytes) & 0x80) != 0) return std::nullopt;
  return cluster;
}

}  // namespace

std::optional<uint64_t> NtfsClusterBytesOf(uint64_t allocatedSize, uint64_t highestVcn,
                                           uint64_t sectorBytes) {
  // Keeps highestVcn + 1 from overflowing and fails on a zero sector size.
  if (sectorBytes == 0 || highestVcn >= UINT64_MAX / sectorBytes) return std::nullopt;
  const uint64_t clusters = highestVcn + 1;
  // Example: 262,144 allocated bytes with highest VCN 63 are 64 clusters of 4,096 bytes; a size
  // the count does not divide evenly gives nothing.
  if (allocatedSize == 0 || allocatedSize % clusters != 0) return std::nullopt;
  const uint64_t bytes = allocatedSize / clusters;
  if (!IsPowerOfTwo(bytes) || bytes < sectorBytes || bytes > kNtfsMaxClusterBytes)
    return std::nullopt;
  return bytes;
}

std::optional<NtfsLayoutWitness> NtfsReadLayoutWitness(bo::Bytes record, uint64_t sectorBytes) {
  // An update-sequence offset of 48 or more leaves bytes 44 to 47 in the header, where the
  // record's own number is read.
  if (record.size() < 48 || bo::LoadLe16(record, kNtfsUsaOffsetField) < 48) return std::nullopt;
  NtfsLayoutWitness w;
  w.number = bo::LoadLe32(record, 44);
  if (w.number != kNtfsMftRecord && w.number != kNtfsMftMirrorRecord && w.number != kNtfsBootRecord)
    return std::nullopt;
  if (NtfsIsExtensionRecord(record)) return std::nullopt;
  w.recordBytes = NtfsOwnBound(record);
  std::optional<NtfsLayoutWitness> found;
  NtfsForEachAttribute(
      record, NtfsFirstAttributeOffset(record), NtfsOwnBound(record), [&](const NtfsAttribute& a) {
        // Other attributes are passed over; the first unnamed $DATA decides, since every later
        // return ends the walk.
        if (a.type != kNtfsDataAttribute || a.nameLength != 0) return true;
        if (a.nonResident != 1 || a.length < kNonResidentHeaderBytes || a.StartingVcn() != 0)
          return false;
        const auto bytes = NtfsClusterBytesOf(bo::LoadLe64(a.bytes, kAllocatedSizeField),
                                              bo::LoadLe64(a.bytes, kHighestVcnField), sectorBytes);
        const auto first = FirstCluster(a.RunList());
        if (!bytes || !first) return false;
        w.clusterBytes = *bytes;
        w.firstCluster = *first;
        found = w;
        return false;
      });
  return found;
}

std::optional<NtfsLayoutWitness> NtfsReadIndexWitness(bo::Bytes record, uint64_t sectorBytes) {
  const size_t p = NtfsFindNonResidentI30(record, kNtfsIndexAllocation, NtfsOwnBound(record));
  if (p == 0) return std::nullopt;
  const auto a = NtfsAttributeAt(record, p);
  if (!a || a->nonResident != 1 || a->length < kNonResidentHeaderBytes || a->StartingVcn() != 0)
    return std::nullopt;
  const auto bytes = NtfsClusterBytesOf(bo::LoadLe64(a->bytes, kAllocatedSizeField),
                                        bo::LoadLe64(a->bytes, kHighestVcnField), sectorBytes);
  const auto first = FirstCluster(a->RunList());
  // An index allocation whose first run starts at cluster 0 is not taken as a witness.
  if (!bytes || !first || *first == 0) return std::nullopt;
  NtfsLayoutWitness w;
  w.clusterBytes = *bytes;
  w.firstCluster = *first;
  w.recordBytes = NtfsOwnBound(record);
  return w;
}

uint32_t NtfsIndexWitnessedSectorsPerCluster(const NtfsLayoutWitness& w, uint64_t indxSector,
                                             uint64_t firstSector, uint64_t sectorBytes) {
  if (sectorBytes == 0 || w.clusterBytes % sectorBytes != 0) return 0;
  const uint64_t spc = w.clusterBytes / sectorBytes;
  if (spc == 0 || w.firstCluster > (UINT64_MAX / 2 - firstSector) / spc) return 0;
  // Example: 4,096-byte clusters on 512-byte sectors give spc 8; first cluster 100 on a volume at
  // 2,048 confirms an INDX block found at 2,848.
  return indxSector == firstSector + w.firstCluster * spc ? static_cast<uint32_t>(spc) : 0;
}

uint32_t NtfsWitnessedSectorsPerCluster(const NtfsLayoutWitness& w, uint64_t t,
                                        uint64_t firstSector, uint64_t sectorBytes) {
  if (sectorBytes == 0 || w.clusterBytes % sectorBytes != 0) return 0;
  const uint64_t spc = w.clusterBytes / sectorBytes;
  if (spc == 0 || w.firstCluster > (UINT64_MAX / 2 - firstSector) / spc) return 0;
  const uint64_t placed = firstSector + w.firstCluster * spc;
  switch (w.number) {
    case kNtfsMftRecord:
      // Record 0 lies at the first cluster of the $MFT's own data, so it must be found exactly
      // there.
      return w.firstCluster != 0 && t == placed ? static_cast<uint32_t>(spc) : 0;
    case kNtfsMftMirrorRecord: {
      // The record must be found one record's sectors past placed: with 1,024-byte records on
      // 512-byte sectors, that is 2 sectors after it.
      const uint64_t recordSectors = w.recordBytes / sectorBytes;
      return w.firstCluster != 0 && recordSectors != 0 && t >= recordSectors &&
                     t - recordSectors == placed
                 ? static_cast<uint32_t>(spc)
                 : 0;
    }
    case kNtfsBootRecord:
      // Data starting at cluster 0 gives no sector to compare, so any sector past the volume's
      // first is taken.
      return w.firstCluster == 0 && t > firstSector ? static_cast<uint32_t>(spc) : 0;
    default:
      return 0;
  }
}

void ResetNtfsWrittenClusterSizes() {
  g_NtfsWrittenClusterSizes.clear();
}

void NoteNtfsWrittenClusterSize(uint64_t firstSector, uint32_t sectorsPerCluster) {
  const bool known =
      std::any_of(g_NtfsWrittenClusterSizes.begin(), g_NtfsWrittenClusterSizes.end(),
                  [&](const NtfsWrittenClusterSize& s) {
                    return s.firstSector == firstSector && s.sectorsPerCluster == sectorsPerCluster;
                  });
  if (!known) g_NtfsWrittenClusterSizes.push_back({firstSector, sectorsPerCluster});
}

std::vector<uint32_t> NtfsWrittenClusterSizesOf(uint64_t firstSector) {
  std::vector<uint32_t> sizes;
  for (const NtfsWrittenClusterSize& s : g_NtfsWrittenClusterSizes)
    if (s.firstSector == firstSector) sizes.push_back(s.sectorsPerCluster);
  return sizes;
}
