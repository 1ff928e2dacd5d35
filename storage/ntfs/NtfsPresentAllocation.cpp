#include "storage/ntfs/NtfsPresentAllocation.h"

#include <algorithm>
#include <optional>

#include "storage/NtfsBootSector.h"
#include "storage/SectorIo.h"
#include "storage/SourceGlobals.h"
#include "storage/ntfs/NtfsAttributes.h"
#include "storage/ntfs/NtfsMftMap.h"
#include "storage/ntfs/NtfsRecord.h"

namespace {

constexpr uint32_t kNtfsBitmapAttribute = 0xB0;
constexpr uint32_t kClusterBitmapRecord = 6;
constexpr uint32_t kReadSectors = 256;  // sectors per read of a non-resident value

NtfsPresentAllocation g_Present;
std::string g_PresentDevice;

bool BitSet(const std::vector<std::byte>& bits, uint64_t n) {
  return n / 8 < bits.size() && (std::to_integer<uint8_t>(bits[n / 8]) >> (n % 8) & 1) != 0;
}

// The record's number as it carries it (NTFS 3.1 records), or nothing.
std::optional<uint32_t> Carried(bo::Bytes record) {
  if (bo::LoadLe16(record, kNtfsUsaOffsetField) < 48) return std::nullopt;
  return bo::LoadLe32(record, 44);
}

// The unnamed attribute of `type` in the record.
std::optional<NtfsAttribute> Unnamed(bo::Bytes record, uint32_t type) {
  std::optional<NtfsAttribute> found;
  NtfsForEachAttribute(record, NtfsFirstAttributeOffset(record), NtfsOwnBound(record),
                       [&](const NtfsAttribute& a) {
                         if (a.type != type || a.nameLength != 0) return true;
                         found = a;
                         return false;
                       });
  return found;
}

// An attribute's value: resident, or read through its runs up to its real size, which must not
// pass maxBytes. Nothing when it cannot be had whole.
std::optional<std::vector<std::byte>> ValueOf(std::string_view device, const NtfsAttribute& a,
                                              const NtfsVolume& volume, uint64_t maxBytes) {
  if (a.nonResident == 0) {
    bool ok = false;
    const bo::Bytes v = a.ResidentValue(ok);
    if (!ok) return std::nullopt;
    return std::vector<std::byte>(v.begin(), v.end());
  }
  const uint64_t b = ReadSizeBytes(1);
  if (a.nonResident != 1 || a.length < 64 || a.StartingVcn() != 0 || b == 0) return std::nullopt;
  const uint64_t size = a.RealSize();
  if (size > maxBytes) return std::nullopt;
  NtfsRunArrays runs;
  if (NtfsDecodeRunList(a.RunList(), volume, runs) != NtfsRunListEnd::Complete) return std::nullopt;
  if (runs.TotalSectors() > UINT64_MAX / b || runs.TotalSectors() * b < size) return std::nullopt;
  std::vector<std::byte> bytes(static_cast<size_t>((size + b - 1) / b * b), std::byte{0});
  uint64_t at = 0;  // sectors delivered
  for (size_t i = 0; i < runs.Count() && at * b < size; ++i) {
    for (uint64_t done = 0; done < runs.lengths[i] && at * b < size;) {
      const uint64_t n =
          std::min<uint64_t>({kReadSectors, runs.lengths[i] - done, bytes.size() / b - at});
      if (!runs.IsSparse(i))
        ReadSectors(
            device, static_cast<int64_t>(runs.starts[i] + done), static_cast<uint32_t>(n),
            std::span(bytes).subspan(static_cast<size_t>(at * b), static_cast<size_t>(n * b)));
      at += n;
      done += n;
    }
  }
  bytes.resize(static_cast<size_t>(size));
  return bytes;
}

}  // namespace

NtfsPresentAllocation NtfsReadPresentAllocation(std::string_view device, const NtfsVolume& volume) {
  NtfsPresentAllocation p;
  const uint64_t b = ReadSizeBytes(1);
  const uint32_t spc = volume.sectorsPerCluster;
  if (b < 512 || spc == 0 || volume.firstSector > uint64_t{INT64_MAX}) return p;
  std::vector<std::byte> sector(static_cast<size_t>(b));
  ReadSectors(device, static_cast<int64_t>(volume.firstSector), 1, sector);
  if (!HasBootSignature(sector) || !HasNtfsOemId(sector)) return p;
  const NtfsBootSector boot = ReadNtfsBootSector(sector);
  if (boot.sectorsPerCluster != spc) return p;
  const uint32_t R = NtfsBootRecordSectors(boot.FileRecordByte(), spc, static_cast<uint32_t>(b));
  if (R == 0 || R > 32 || boot.mftCluster > (UINT64_MAX / 2 - volume.firstSector) / spc) return p;
  std::vector<std::byte> record(static_cast<size_t>(R * b));
  const uint64_t mftSector = volume.firstSector + boot.mftCluster * spc;
  if (!NtfsReadFileRecordAt(device, mftSector, R, record) || Carried(record) != 0u) return p;
  // A $MFT in extension records is beyond what is read here: its records past the first runs
  // would pass for old ones.
  if (Unnamed(record, kNtfsAttributeList)) return p;
  const auto data = Unnamed(record, kNtfsDataAttribute);
  const auto bitmap = Unnamed(record, kNtfsBitmapAttribute);
  if (!data || data->nonResident != 1 || !bitmap) return p;
  if (NtfsDecodeRunList(data->RunList(), volume, p.mftRuns) != NtfsRunListEnd::Complete) return p;
  auto mftBits = ValueOf(device, *bitmap, volume, kNtfsMaxClusterBitmapBytes);
  if (!mftBits) return p;
  const uint64_t at = NtfsVcnToSectorInRuns(kClusterBitmapRecord, p.mftRuns, R);
  if (at == 0 || !NtfsReadFileRecordAt(device, at, R, record) ||
      Carried(record) != kClusterBitmapRecord)
    return p;
  const auto clusters = Unnamed(record, kNtfsDataAttribute);
  if (!clusters) return p;
  auto clusterBits = ValueOf(device, *clusters, volume, kNtfsMaxClusterBitmapBytes);
  if (!clusterBits) return p;
  p.mftBitmap = std::move(*mftBits);
  p.clusterBitmap = std::move(*clusterBits);
  p.firstSector = volume.firstSector;
  p.sectorsPerCluster = spc;
  p.recordSectors = R;
  p.known = true;
  return p;
}

const NtfsPresentAllocation& NtfsPresentAllocationOf(std::string_view device,
                                                     const NtfsVolume& volume) {
  if (g_PresentDevice != device || g_Present.firstSector != volume.firstSector ||
      g_Present.sectorsPerCluster != volume.sectorsPerCluster) {
    g_Present = NtfsReadPresentAllocation(device, volume);
    g_Present.firstSector = volume.firstSector;
    g_Present.sectorsPerCluster = volume.sectorsPerCluster;
    g_PresentDevice = std::string(device);
  }
  return g_Present;
}

void ResetNtfsPresentAllocation() {
  g_Present = NtfsPresentAllocation{};
  g_PresentDevice.clear();
}

bool NtfsIsPresentRecord(const NtfsPresentAllocation& present, bo::Bytes record, uint64_t sector) {
  if (!present.known || present.recordSectors == 0) return false;
  // The record the present $MFT keeps at this sector, if any: records too old to carry their
  // number are placed by where they lie alone.
  uint64_t total = 0;  // virtual sectors of the runs before run i
  for (size_t i = 0; i < present.mftRuns.Count(); ++i) {
    const uint64_t start = present.mftRuns.starts[i], length = present.mftRuns.lengths[i];
    if (!present.mftRuns.IsSparse(i) && sector >= start && sector - start < length) {
      const uint64_t at = total + (sector - start);
      if (at % present.recordSectors != 0) return false;
      const uint64_t n = at / present.recordSectors;
      const auto carried = Carried(record);
      return (!carried || *carried == n) && BitSet(present.mftBitmap, n);
    }
    total += length;
  }
  return false;
}

bool NtfsCutRunsAtClaimedClusters(const NtfsPresentAllocation& present, NtfsRunArrays& runs) {
  if (!present.known || present.sectorsPerCluster == 0) return false;
  const uint64_t spc = present.sectorsPerCluster;
  for (size_t i = 0; i < runs.Count(); ++i) {
    if (runs.IsSparse(i) || runs.starts[i] < present.firstSector) continue;
    const uint64_t start = runs.starts[i], end = start + runs.lengths[i];
    for (uint64_t c = (start - present.firstSector) / spc;; ++c) {
      const uint64_t from = std::max(start, present.firstSector + c * spc);
      if (from >= end || c / 8 >= present.clusterBitmap.size()) break;
      if (!BitSet(present.clusterBitmap, c)) continue;
      // The file's own bytes end before this cluster.
      runs.Truncate(i + 1);
      runs.lengths[i] = from - start;
      if (runs.lengths[i] == 0) runs.Truncate(i);
      return true;
    }
  }
  return false;
}
