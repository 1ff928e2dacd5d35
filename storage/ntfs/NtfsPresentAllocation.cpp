#include "storage/ntfs/NtfsPresentAllocation.h"

#include <algorithm>
#include <optional>

#include "storage/NtfsBootSector.h"
#include "storage/SectorIo.h"
#include "storage/SourceGlobals.h"
#include "storage/UnitReread.h"
#include "storage/ntfs/NtfsAttributes.h"
#include "storage/ntfs/NtfsMftMap.h"
#include "storage/ntfs/NtfsRecord.h"
#include "storage/ntfs/NtfsWrittenLayout.h"

namespace {

constexpr uint32_t kNtfsBitmapAttribute = 0xB0;
constexpr uint32_t kClusterBitmapRecord = 6;
constexpr uint32_t kReadSectors = 256;  // sectors per read of a bitmap
// The $MFT's own $BITMAP is one bit per record: 16 MiB of it names 2^27 records, more than a
// volume of 32-bit record numbers holds.
constexpr uint64_t kMaxRecordBitmapBytes = 16ull << 20;
// Clusters the map holds at most: NTFS numbers clusters in 32 bits as written by every system that
// makes it (512 MiB of map at one bit each).
constexpr uint64_t kMostClusters = uint64_t{1} << 32;

bool BitSet(const std::vector<std::byte>& bits, uint64_t n) {
  return n / 8 < bits.size() && (std::to_integer<uint8_t>(bits[n / 8]) >> (n % 8) & 1) != 0;
}

// The record's number as it carries it (NTFS 3.1 records), or nothing.
std::optional<uint32_t> Carried(bo::Bytes record) {
  if (bo::LoadLe16(record, kNtfsUsaOffsetField) < 48) return std::nullopt;
  return bo::LoadLe32(record, 44);
}

// The unnamed attribute of `type` in the record that maps from VCN 0 (or is resident).
std::optional<NtfsAttribute> Unnamed(bo::Bytes record, uint32_t type) {
  std::optional<NtfsAttribute> found;
  NtfsForEachAttribute(record, NtfsFirstAttributeOffset(record), NtfsOwnBound(record),
                       [&](const NtfsAttribute& a) {
                         if (a.type != type || a.nameLength != 0) return true;
                         if (a.nonResident == 1 && a.StartingVcn() != 0) return true;
                         found = a;
                         return false;
                       });
  return found;
}

// A value's bytes through its runs, streamed in reads of kReadSectors: give(byteOffset, bytes)
// for what was read, lost(byteOffset, bytes) for what was not (a sector that could not be read, a
// sparse run, or runs that end before the size).
template <class Give, class Lost>
void StreamRuns(std::string_view device, const NtfsRunArrays& runs, uint64_t size, Give give,
                Lost lost) {
  const uint64_t b = ReadSizeBytes(1);
  if (b == 0) return lost(uint64_t{0}, size);
  std::vector<std::byte> buffer(static_cast<size_t>(kReadSectors * b));
  std::vector<uint8_t> sectorOk(kReadSectors);
  uint64_t at = 0;  // bytes of the value delivered
  for (size_t i = 0; i < runs.Count() && at < size; ++i) {
    for (uint64_t done = 0; done < runs.lengths[i] && at < size;) {
      const uint64_t n = std::min<uint64_t>(kReadSectors, runs.lengths[i] - done);
      const uint64_t bytes = std::min<uint64_t>(n * b, size - at);
      if (runs.IsSparse(i) || runs.starts[i] + done > uint64_t{INT64_MAX}) {
        lost(at, bytes);
      } else {
        const auto part = std::span(buffer).first(static_cast<size_t>(n * b));
        const auto ok = std::span(sectorOk).first(static_cast<size_t>(n));
        std::fill(ok.begin(), ok.end(), uint8_t{1});
        ReadSectorsByUnit(device, static_cast<int64_t>(runs.starts[i] + done),
                          static_cast<uint32_t>(n), 1, part, ok);
        for (uint64_t s = 0; s < n && s * b < bytes; ++s) {
          const uint64_t piece = std::min<uint64_t>(b, bytes - s * b);
          if (ok[static_cast<size_t>(s)])
            give(at + s * b, part.subspan(static_cast<size_t>(s * b), static_cast<size_t>(piece)));
          else
            lost(at + s * b, piece);
        }
      }
      at += bytes;
      done += n;
    }
  }
  if (at < size) lost(at, size - at);
}

// The first `size` bytes the runs hold, or nothing when any of them cannot be read.
std::optional<std::vector<std::byte>> ReadRunsWhole(std::string_view device,
                                                    const NtfsRunArrays& runs, uint64_t size) {
  std::vector<std::byte> bytes(static_cast<size_t>(size));
  bool whole = true;
  StreamRuns(
      device, runs, bytes.size(),
      [&](uint64_t at, bo::Bytes part) {
        std::copy(part.begin(), part.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
      },
      [&](uint64_t, uint64_t) { whole = false; });
  if (!whole) return std::nullopt;
  return bytes;
}

// The whole value of a resident attribute or of a non-resident one read through its own runs, or
// nothing when any of it cannot be had.
std::optional<std::vector<std::byte>> WholeValue(std::string_view device, const NtfsAttribute& a,
                                                 const NtfsVolume& volume, uint64_t maxBytes) {
  if (a.nonResident == 0) {
    bool ok = false;
    const bo::Bytes v = a.ResidentValue(ok);
    if (!ok) return std::nullopt;
    return std::vector<std::byte>(v.begin(), v.end());
  }
  if (a.nonResident != 1 || a.length < 64 || a.RealSize() > maxBytes) return std::nullopt;
  NtfsRunArrays runs;
  if (NtfsDecodeRunList(a.RunList(), volume, runs) != NtfsRunListEnd::Complete) return std::nullopt;
  return ReadRunsWhole(device, runs, a.RealSize());
}

// The $BITMAP of $MFT (record 0, fixed up) whole: resident, in record 0's runs, or, for a large
// $MFT, in pieces its attribute list names (located through the $MFT's runs). Nothing when any of
// it cannot be had.
std::optional<std::vector<std::byte>> RecordBitmap(std::string_view device, bo::Bytes record,
                                                   const NtfsVolume& volume, uint32_t R,
                                                   const NtfsRunArrays& mftRuns) {
  const auto bitmap = Unnamed(record, kNtfsBitmapAttribute);
  if (bitmap && bitmap->nonResident == 0)
    return WholeValue(device, *bitmap, volume, kMaxRecordBitmapBytes);
  NtfsRunArrays runs;
  const std::optional<uint64_t> size = NtfsReadAttributeRunsThrough(
      device, record, kNtfsMftRecord, kNtfsBitmapAttribute, R, volume, mftRuns, runs);
  if (!size || *size > kMaxRecordBitmapBytes) return std::nullopt;
  return ReadRunsWhole(device, runs, *size);
}

// Reads the FILE record at `sector` and applies its fix-up; false unless every sector of it was
// read: a record with a sector of zeros in it may have lost the attributes that tell.
bool ReadWholeRecordAt(std::string_view device, uint64_t sector, uint32_t R,
                       std::span<std::byte> record) {
  if (sector > uint64_t{INT64_MAX}) return false;
  std::fill(record.begin(), record.end(), std::byte{0});
  if (ReadSectors(device, static_cast<int64_t>(sector), R, record) != 1) return false;
  return IsNtfsFileRecord(record) && ApplyUpdateSequenceFixup(record) == 1;
}

// The records part of the present state: where the $MFT lies (by the boot sector, or failing that
// by the record 0 found and the volume's end), its runs and its $BITMAP into p, and how many
// clusters the volume has. Nothing when no record 0 reads whole there, or its runs cannot be had.
std::optional<uint64_t> ReadPresentRecords(std::string_view device, const NtfsVolume& volume,
                                           NtfsPresentAllocation& p,
                                           std::optional<NtfsFoundMft> found) {
  p = NtfsPresentAllocation{};
  const uint64_t b = ReadSizeBytes(1);
  const uint32_t spc = volume.sectorsPerCluster;
  if (b < 512 || spc == 0 || volume.firstSector > uint64_t{INT64_MAX}) return std::nullopt;
  std::vector<std::byte> sector(static_cast<size_t>(b));
  ReadSectors(device, static_cast<int64_t>(volume.firstSector), 1, sector);
  uint32_t R = 0;
  uint64_t mftSector = 0;
  uint64_t clusters = 0;
  if (HasBootSignature(sector) && HasNtfsOemId(sector)) {
    const NtfsBootSector boot = ReadNtfsBootSector(sector);
    const auto bps = static_cast<uint32_t>(b);
    R = NtfsBootRecordSectors(boot.FileRecordByte(), spc, bps);
    // Counted in the source's sectors, whatever sector size the volume was formatted with.
    const uint64_t total = NtfsSourceSectors(boot, boot.totalSectors, bps);
    if (NtfsClusterSectors(boot, bps) == spc && R != 0 && R <= 32 &&
        boot.mftCluster <= (UINT64_MAX / 2 - volume.firstSector) / spc &&
        total <= UINT64_MAX / 2 - volume.firstSector) {
      mftSector = volume.firstSector + boot.mftCluster * spc;
      clusters = total / spc;
    }
  }
  std::vector<std::byte> record;
  auto readsRecordZero = [&](uint64_t at, uint32_t r) {
    record.assign(static_cast<size_t>(r * b), std::byte{0});
    return r != 0 && r <= 32 && ReadWholeRecordAt(device, at, r, record) && Carried(record) == 0u;
  };
  if (mftSector == 0 || !readsRecordZero(mftSector, R)) {
    if (!found || volume.endSector <= volume.firstSector ||
        !readsRecordZero(found->sector, found->recordSectors))
      return std::nullopt;
    mftSector = found->sector;
    R = found->recordSectors;
    clusters = (volume.endSector - volume.firstSector) / spc;
  }
  // A boot sector may claim more clusters than the source holds: those past its end are not read,
  // and no map is made for them.
  if (volume.endSector > volume.firstSector)
    clusters = std::min(clusters, (volume.endSector - volume.firstSector) / spc);
  clusters = std::min(clusters, kMostClusters);

  // Every record of the $MFT, record 6 among them, is found through its runs, those that lie in
  // extension records named by its attribute list too.
  const std::optional<bool> runsWhole =
      NtfsReadMftRunsFrom(device, volume, mftSector, R, p.mftRuns);
  if (!runsWhole) return std::nullopt;
  if (auto bits = RecordBitmap(device, record, volume, R, p.mftRuns)) {
    p.mftBitmap = std::move(*bits);
    // Records past runs that did not read whole would pass for old ones.
    p.known = *runsWhole;
  }
  p.firstSector = volume.firstSector;
  p.sectorsPerCluster = spc;
  p.recordSectors = R;
  return clusters;
}

}  // namespace

bool NtfsReadPresentRecords(std::string_view device, const NtfsVolume& volume,
                            NtfsPresentAllocation& records) {
  return ReadPresentRecords(device, volume, records, std::nullopt) && records.known;
}

bool NtfsReadPresentAllocation(std::string_view device, const NtfsVolume& volume,
                               NtfsPresentAllocation& p, ClusterMap& map,
                               std::optional<NtfsFoundMft> found) {
  auto unknown = [&map] {
    map.MarkAllUnknown();
    return false;
  };
  const std::optional<uint64_t> volumeClusters = ReadPresentRecords(device, volume, p, found);
  if (!volumeClusters) return unknown();
  const uint64_t clusters = *volumeClusters;
  const uint32_t spc = volume.sectorsPerCluster;
  const uint32_t R = p.recordSectors;
  map.SetAllocationGrid(static_cast<int64_t>(volume.firstSector), spc, clusters);

  std::vector<std::byte> record(static_cast<size_t>(ReadSizeBytes(R)));
  const uint64_t at = NtfsVcnToSectorInRuns(kClusterBitmapRecord, p.mftRuns, R);
  if (at == 0 || !ReadWholeRecordAt(device, at, R, record) ||
      Carried(record).value_or(kClusterBitmapRecord) != kClusterBitmapRecord)
    return unknown();
  // The runs of $Bitmap's data, in extension records of its own when it has an attribute list.
  NtfsRunArrays runs;
  NtfsReadDataRunsThrough(device, record, kClusterBitmapRecord, R, volume, p.mftRuns, runs);
  if (runs.Count() == 0) {
    // A resident bitmap: a volume of at most a few thousand clusters.
    const auto data = Unnamed(record, kNtfsDataAttribute);
    if (!data || data->nonResident != 0) return unknown();
    bool ok = false;
    const bo::Bytes value = data->ResidentValue(ok);
    if (!ok) return unknown();
    map.SetAllocationBits(0, value);
    if (value.size() * 8 < clusters) map.MarkUnknownClusters(value.size() * 8, clusters);
    return true;
  }
  const uint64_t bitmapBytes = (clusters + 7) / 8;
  StreamRuns(
      device, runs, bitmapBytes,
      [&](uint64_t byte, bo::Bytes part) { map.SetAllocationBits(byte * 8, part); },
      [&](uint64_t byte, uint64_t bytes) { map.MarkUnknownClusters(byte * 8, bytes * 8); });
  return true;
}

bool NtfsIsPresentRecordNumber(const NtfsPresentAllocation& present, bo::Bytes record, uint64_t n) {
  if (!present.known || (NtfsRecordFlags(record) & 1) == 0) return false;
  const auto carried = Carried(record);
  return (!carried || *carried == n) && BitSet(present.mftBitmap, n);
}

bool NtfsPresentRecordInUse(const NtfsPresentAllocation& present, uint64_t n) {
  return present.known && BitSet(present.mftBitmap, n);
}

std::optional<uint64_t> NtfsMftSlotAt(const NtfsPresentAllocation& present, uint64_t sector) {
  if (present.recordSectors == 0) return std::nullopt;
  uint64_t total = 0;  // virtual sectors of the runs before run i
  for (size_t i = 0; i < present.mftRuns.Count(); ++i) {
    const uint64_t start = present.mftRuns.starts[i], length = present.mftRuns.lengths[i];
    if (!present.mftRuns.IsSparse(i) && sector >= start && sector - start < length) {
      const uint64_t at = total + (sector - start);
      if (at % present.recordSectors != 0) return std::nullopt;
      return at / present.recordSectors;
    }
    total += length;
  }
  return std::nullopt;
}

bool NtfsIsPresentRecord(const NtfsPresentAllocation& present, bo::Bytes record, uint64_t sector) {
  if (!present.known) return false;
  // The record the present $MFT keeps at this sector, if any: records too old to carry their
  // number are placed by where they lie alone.
  const std::optional<uint64_t> n = NtfsMftSlotAt(present, sector);
  if (!n) return false;
  const auto carried = Carried(record);
  return (!carried || *carried == *n) && BitSet(present.mftBitmap, *n);
}

bool NtfsIsRecordOf(const NtfsPresentAllocation& present, bo::Bytes record, uint64_t sector) {
  const std::optional<uint64_t> n = NtfsMftSlotAt(present, sector);
  if (!n) return false;
  const auto carried = Carried(record);
  return !carried || *carried == *n;
}

std::optional<NtfsFoundMft> NtfsFindLiveMft(std::string_view device, const NtfsVolume& volume,
                                            uint32_t recordSectors,
                                            const std::vector<uint64_t>& recordZeroSectors) {
  const uint64_t b = ReadSizeBytes(1);
  if (b == 0 || recordSectors == 0 || recordSectors > 32) return std::nullopt;
  std::vector<std::byte> record(static_cast<size_t>(recordSectors * b));
  std::optional<uint64_t> live;
  for (const uint64_t at : recordZeroSectors) {
    if (live == at) continue;
    if (!ReadWholeRecordAt(device, at, recordSectors, record) || Carried(record) != 0u) continue;
    const auto data = Unnamed(record, kNtfsDataAttribute);
    NtfsRunArrays runs;
    if (!data || data->nonResident != 1) continue;
    NtfsDecodeRunList(data->RunList(), volume, runs);
    if (runs.Count() == 0 || runs.IsSparse(0) || runs.starts[0] != at) continue;
    if (live) return std::nullopt;  // two, and nothing tells which is the volume's
    live = at;
  }
  if (!live) return std::nullopt;
  return NtfsFoundMft{*live, recordSectors};
}
