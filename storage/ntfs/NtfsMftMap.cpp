#include "storage/ntfs/NtfsMftMap.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "storage/ntfs/NtfsAttributes.h"
#include "storage/ntfs/NtfsRecord.h"
#include "storage/ntfs/NtfsWrittenLayout.h"
#include "storage/SectorIo.h"
#include "storage/SourceGlobals.h"

constinit NtfsRunArrays g_MftRuns;
constinit uint32_t g_MftSectorsPerRecord = 0;

void ResetMftMap() {
  g_MftRuns = NtfsRunArrays{};
  g_MftSectorsPerRecord = 0;
  // The cluster sizes a scan's records told belong to its volume as much as the map does.
  ResetNtfsWrittenClusterSizes();
}

uint64_t NtfsVcnToSectorInRuns(uint64_t record, const NtfsRunArrays& runs, uint32_t R) {
  if (R == 0 || record > UINT64_MAX / R) return 0;
  const uint64_t virtualSector = record * R;
  uint64_t total = 0;
  for (size_t i = 0; i < runs.Count(); ++i) {
    const uint64_t length = runs.lengths[i];
    if (virtualSector - total < length)
      return runs.IsSparse(i) ? 0 : runs.starts[i] + (virtualSector - total);
    total += length;
    if (total > virtualSector) break;
  }
  return 0;
}

uint64_t NtfsVcnToSector(uint64_t record) {
  return NtfsVcnToSectorInRuns(record, g_MftRuns, g_MftSectorsPerRecord);
}

int NtfsReadMftRecord(std::string_view device, const NtfsRunArrays& runs, uint32_t R,
                      uint64_t record, std::span<std::byte> buffer) {
  const uint64_t bytesPerSector = ReadSizeBytes(1);
  if (R == 0 || bytesPerSector == 0 || buffer.size() < bytesPerSector * R ||
      record > UINT64_MAX / R) {
    std::fill(buffer.begin(), buffer.end(), std::byte{0});
    return 0;
  }
  uint64_t want = record * R;  // next virtual sector to deliver
  uint64_t left = R;
  size_t out = 0;
  int all = 1;
  uint64_t total = 0;
  for (size_t i = 0; i < runs.Count() && left > 0; ++i) {
    const uint64_t length = runs.lengths[i];
    if (want >= total && want - total < length) {
      const uint64_t inRun = want - total;
      const uint64_t n = std::min(left, length - inRun);
      auto piece = buffer.subspan(out, static_cast<size_t>(n * bytesPerSector));
      if (runs.IsSparse(i)) {
        std::fill(piece.begin(), piece.end(), std::byte{0});
      } else if (!ReadSectors(device, static_cast<int64_t>(runs.starts[i] + inRun),
                              static_cast<uint32_t>(n), piece)) {
        all = 0;
      }
      out += piece.size();
      want += n;
      left -= n;
    }
    total += length;
  }
  if (left > 0) {
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(out), buffer.end(), std::byte{0});
    all = 0;
  }
  return all;
}

int NtfsReadFileRecordAt(std::string_view device, uint64_t sector, uint32_t R,
                         std::span<std::byte> buffer) {
  if (R == 0 || buffer.size() < ReadSizeBytes(R) || sector > uint64_t{INT64_MAX}) return 0;
  auto record = buffer.first(static_cast<size_t>(ReadSizeBytes(R)));
  ReadSectors(device, static_cast<int64_t>(sector), R, record);
  return IsNtfsFileRecord(record) && ApplyUpdateSequenceFixup(record) ? 1 : 0;
}

namespace {

// The bytes of a non-resident attribute list, read through its runs. The runs count clusters of
// the size the list was written with, which its own sizes give; a record older than the volume's
// present format may have been written with another than the volume's.
std::vector<std::byte> ReadNonResidentList(std::string_view device, const NtfsAttribute& a,
                                           const NtfsVolume& volume) {
  const uint64_t bytesPerSector = ReadSizeBytes(1);
  if (bytesPerSector == 0 || a.length < 56) return {};
  NtfsVolume as = volume;
  if (a.length >= 48)
    if (const auto bytes = NtfsClusterBytesOf(bo::LoadLe64(a.bytes, 40), bo::LoadLe64(a.bytes, 24),
                                              bytesPerSector))
      as.sectorsPerCluster = static_cast<uint32_t>(*bytes / bytesPerSector);
  NtfsRunArrays runs(kNtfsAttributeListRunCapacity);
  NtfsDecodeRunList(a.RunList(), as, runs);
  const uint64_t want = std::min<uint64_t>(a.RealSize(), kNtfsAttributeListMaxBytes);
  std::vector<std::byte> bytes;
  bytes.reserve(static_cast<size_t>(want));
  std::vector<std::byte> sector(static_cast<size_t>(bytesPerSector));
  for (size_t i = 0; i < runs.Count() && bytes.size() < want; ++i) {
    for (uint64_t s = 0; s < runs.lengths[i] && bytes.size() < want; ++s) {
      std::fill(sector.begin(), sector.end(), std::byte{0});
      if (!runs.IsSparse(i))
        ReadSectors(device, static_cast<int64_t>(runs.starts[i] + s), 1, sector);
      const size_t n = static_cast<size_t>(std::min<uint64_t>(bytesPerSector, want - bytes.size()));
      bytes.insert(bytes.end(), sector.begin(), sector.begin() + static_cast<std::ptrdiff_t>(n));
    }
  }
  return bytes;
}

}  // namespace

bo::Bytes NtfsReadAttributeList(std::string_view device, bo::Bytes record, const NtfsVolume& volume,
                                std::vector<std::byte>& storage) {
  bo::Bytes list;
  NtfsForEachAttribute(record, NtfsFirstAttributeOffset(record), record.size(),
                       [&](const NtfsAttribute& a) {
                         if (a.type != kNtfsAttributeList) return true;
                         if (a.nonResident == 0) {
                           bool ok = false;
                           list = a.ResidentValue(ok);
                         } else if (a.nonResident == 1) {
                           storage = ReadNonResidentList(device, a, volume);
                           list = storage;
                         }
                         return false;
                       });
  return list;
}

std::vector<NtfsAttributeListEntry> NtfsAttributeListEntriesOf(bo::Bytes list, uint32_t type) {
  std::vector<NtfsAttributeListEntry> entries;
  for (size_t at = 0; at + 24 <= list.size();) {
    const uint32_t entryType = bo::LoadLe32(list, at);
    const size_t length = bo::LoadLe16(list, at + 4);
    if (entryType == 0 || entryType == kNtfsAttributeEnd || length < 24 ||
        length > list.size() - at)
      break;
    const uint64_t reference = bo::LoadLe64(list, at + 16);
    // A 48-bit number past the 32 bits records are numbered with names no record this program
    // can reach: it must not pass for the record its low bits name.
    if (entryType == type && (reference & kNtfsReferenceNumberMask) <= UINT32_MAX) {
      if (entries.size() >= kNtfsAttributeListRefCapacity) break;
      entries.push_back({entryType, bo::Load8(list, at + 6), bo::LoadLe64(list, at + 8),
                         static_cast<uint32_t>(reference), static_cast<uint16_t>(reference >> 48)});
    }
    at += length;
  }
  return entries;
}

std::vector<NtfsAttributeListEntry> NtfsCollectAttributeListEntries(std::string_view device,
                                                                    bo::Bytes record,
                                                                    const NtfsVolume& volume,
                                                                    uint32_t type) {
  std::vector<std::byte> storage;
  return NtfsAttributeListEntriesOf(NtfsReadAttributeList(device, record, volume, storage), type);
}

namespace {

// The record's own MFT number where the record says it (NTFS 3.1 records, whose update sequence
// starts at 0x30 or later, keep it at offset 44); nothing for older records.
std::optional<uint32_t> OwnRecordNumber(bo::Bytes record) {
  if (bo::LoadLe16(record, kNtfsUsaOffsetField) < 0x30) return std::nullopt;
  return bo::LoadLe32(record, 44);
}

// What the headers of the data's pieces say of its size in clusters, whatever the cluster size
// the runs are decoded with.
struct DataPieces {
  std::optional<uint64_t> allocated;  // allocated size, from the piece of VCN 0
  std::optional<uint64_t> realSize;   // the value's size, from the piece of VCN 0
  uint64_t highestVcn = 0;            // the largest highest VCN of the pieces read
  bool whole = true;                  // every piece the attribute list names was read
};

// Appends the runs of the unnamed, non-resident attribute of `type` ($DATA unless said) of
// `record` that maps from `vcn` (any VCN when vcn is empty).
std::optional<NtfsRunListEnd> AppendDataRuns(bo::Bytes record, std::optional<uint64_t> vcn,
                                             const NtfsVolume& volume, NtfsRunArrays& runs,
                                             DataPieces* pieces = nullptr,
                                             uint32_t type = kNtfsDataAttribute) {
  std::optional<NtfsRunListEnd> end;
  NtfsForEachAttribute(
      record, NtfsFirstAttributeOffset(record), record.size(), [&](const NtfsAttribute& a) {
        if (a.type != type || a.nameLength != 0 || a.nonResident != 1) return true;
        if (vcn && a.StartingVcn() != *vcn) return true;
        if (pieces && a.length >= 56) {
          if (a.StartingVcn() == 0) {
            pieces->allocated = bo::LoadLe64(a.bytes, 40);
            pieces->realSize = bo::LoadLe64(a.bytes, 48);
          }
          pieces->highestVcn = std::max<uint64_t>(pieces->highestVcn, bo::LoadLe64(a.bytes, 24));
        }
        end = NtfsDecodeRunList(a.RunList(), volume, runs);
        return false;
      });
  return end;
}

// Runs of the unnamed $DATA (or attribute of `type`) of the base record `base` (fixed up, at
// baseSector), following its attribute list. locate(n) gives the sector of record n, or 0.
NtfsRunListEnd DataRunsOf(std::string_view device, std::span<const std::byte> base,
                          uint64_t baseSector, std::optional<uint32_t> knownNumber, uint32_t R,
                          const NtfsVolume& volume, const std::function<uint64_t(uint32_t)>& locate,
                          NtfsRunArrays& runs, DataPieces* pieces = nullptr,
                          uint32_t type = kNtfsDataAttribute) {
  const auto entries = NtfsCollectAttributeListEntries(device, base, volume, type);
  const std::optional<uint32_t> baseNumber = knownNumber ? knownNumber : OwnRecordNumber(base);
  std::vector<std::byte> other(base.size());
  NtfsRunListEnd last = NtfsRunListEnd::Complete;
  bool any = false;
  for (const auto& e : entries) {
    if (e.nameLength != 0) continue;
    bo::Bytes record;
    const uint64_t sector = locate(e.recordNumber);
    if ((baseNumber && e.recordNumber == *baseNumber) ||
        (baseSector != 0 && sector == baseSector)) {
      record = base;
    } else {
      // A piece that cannot be read, or whose record no longer belongs to this file (reused
      // since), ends the runs there: the pieces after it would otherwise follow on at the place
      // of the lost one, and the file would hold their clusters at the wrong offsets.
      const bool read = sector != 0 && NtfsReadFileRecordAt(device, sector, R, other);
      if (!read || !NtfsIsExtensionRecord(other) ||
          (baseNumber && NtfsBaseRecordNumber(other) != *baseNumber)) {
        if (pieces) pieces->whole = false;
        break;
      }
      record = other;
    }
    if (auto end = AppendDataRuns(record, e.startingVcn, volume, runs, pieces, type)) {
      any = true;
      last = *end;
      if (last == NtfsRunListEnd::Full) return last;
    }
  }
  if (any) return last;
  // Without a piece from the list, only a piece that starts the file stands for it.
  return AppendDataRuns(base, uint64_t{0}, volume, runs, pieces, type)
      .value_or(NtfsRunListEnd::Complete);
}

}  // namespace

NtfsRunListEnd NtfsReadDataRuns(std::string_view device, bo::Bytes record, uint32_t recordNumber,
                                uint32_t R, const NtfsVolume& volume, NtfsRunArrays& runs) {
  runs.Clear();
  return DataRunsOf(
      device, record, 0, recordNumber, R, volume, [](uint32_t n) { return NtfsVcnToSector(n); },
      runs);
}

namespace {

NtfsRunListEnd DataRunsAt(std::string_view device, bo::Bytes record, uint32_t recordNumber,
                          uint64_t recordSector, uint32_t R, const NtfsVolume& volume,
                          NtfsRunArrays& runs, DataPieces* pieces) {
  runs.Clear();
  // The number the record carries is its own; a scan may have given it another ($MFT is listed
  // as record 1, as its mirror is).
  recordNumber = OwnRecordNumber(record).value_or(recordNumber);
  std::vector<std::byte> probe(record.size());
  auto locate = [&](uint32_t n) -> uint64_t {
    const uint64_t distance = uint64_t{n > recordNumber ? n - recordNumber : recordNumber - n} * R;
    const bool before = n < recordNumber;
    if (before ? distance <= recordSector : distance <= UINT64_MAX / 2 - recordSector) {
      const uint64_t near = before ? recordSector - distance : recordSector + distance;
      if (NtfsReadFileRecordAt(device, near, R, probe) && OwnRecordNumber(probe) == n) return near;
    }
    return NtfsVcnToSector(n);
  };
  return DataRunsOf(device, record, recordSector, recordNumber, R, volume, locate, runs, pieces);
}

}  // namespace

NtfsRunListEnd NtfsReadDataRunsAt(std::string_view device, bo::Bytes record, uint32_t recordNumber,
                                  uint64_t recordSector, uint32_t R, const NtfsVolume& volume,
                                  NtfsRunArrays& runs) {
  return DataRunsAt(device, record, recordNumber, recordSector, R, volume, runs, nullptr);
}

namespace {

// Whether the pieces read give the cluster size of `as`: their allocated size over the clusters
// they map.
NtfsRunsPlaced PlacedWith(const DataPieces& pieces, const NtfsVolume& as) {
  if (!pieces.whole || !pieces.allocated) return NtfsRunsPlaced::Untold;
  const uint64_t sectorBytes = ReadSizeBytes(1);
  const auto bytes = NtfsClusterBytesOf(*pieces.allocated, pieces.highestVcn, sectorBytes);
  if (!bytes) return NtfsRunsPlaced::Untold;
  return *bytes == uint64_t{as.sectorsPerCluster} * sectorBytes ? NtfsRunsPlaced::Placed
                                                                : NtfsRunsPlaced::OtherSize;
}

}  // namespace

std::optional<NtfsVolume> NtfsReadDataRunsAsWritten(std::string_view device, bo::Bytes record,
                                                    uint32_t recordNumber, uint64_t recordSector,
                                                    uint32_t R, const NtfsVolume& volume,
                                                    NtfsRunArrays& runs, NtfsRunsPlaced* why) {
  std::vector<uint32_t> sizes{volume.sectorsPerCluster};
  for (const uint32_t spc : NtfsWrittenClusterSizesOf(volume.firstSector))
    if (spc != volume.sectorsPerCluster) sizes.push_back(spc);
  NtfsRunsPlaced placed = NtfsRunsPlaced::OtherSize;
  for (const uint32_t spc : sizes) {
    if (spc == 0) continue;
    NtfsVolume as = volume;
    as.sectorsPerCluster = spc;
    // A non-resident attribute list is read through the same cluster size, so each size reads the
    // pieces afresh.
    DataPieces pieces;
    DataRunsAt(device, record, recordNumber, recordSector, R, as, runs, &pieces);
    placed = PlacedWith(pieces, as);
    if (placed == NtfsRunsPlaced::Placed) {
      if (why) *why = placed;
      return as;
    }
    // Pieces that could not be read, or sizes that agree on none, tell no size whichever is
    // tried.
    if (placed == NtfsRunsPlaced::Untold) break;
  }
  if (why) *why = placed;
  runs.Clear();
  return std::nullopt;
}

NtfsRunsPlaced NtfsReadDataRunsOfVolume(std::string_view device, bo::Bytes record,
                                        uint32_t recordNumber, uint32_t R, const NtfsVolume& volume,
                                        NtfsRunArrays& runs) {
  runs.Clear();
  DataPieces pieces;
  DataRunsOf(
      device, record, 0, recordNumber, R, volume, [](uint32_t n) { return NtfsVcnToSector(n); },
      runs, &pieces);
  return PlacedWith(pieces, volume);
}

NtfsRunListEnd NtfsReadMftRuns(std::string_view device, uint64_t recordSector, uint32_t R,
                               const NtfsVolume& volume, NtfsRunArrays& runs) {
  runs.Clear();
  std::vector<std::byte> base(static_cast<size_t>(ReadSizeBytes(R)));
  if (base.empty() || !NtfsReadFileRecordAt(device, recordSector, R, base))
    return NtfsRunListEnd::Complete;
  return DataRunsOf(
      device, base, recordSector, std::nullopt, R, volume,
      [](uint32_t n) { return NtfsVcnToSector(n); }, runs);
}

NtfsRunListEnd NtfsReadDataRunsThrough(std::string_view device, bo::Bytes record,
                                       uint32_t recordNumber, uint32_t R, const NtfsVolume& volume,
                                       const NtfsRunArrays& mftRuns, NtfsRunArrays& runs) {
  runs.Clear();
  return DataRunsOf(
      device, record, 0, recordNumber, R, volume,
      [&](uint32_t n) { return NtfsVcnToSectorInRuns(n, mftRuns, R); }, runs);
}

std::optional<uint64_t> NtfsReadAttributeRunsThrough(std::string_view device, bo::Bytes record,
                                                     uint32_t recordNumber, uint32_t type,
                                                     uint32_t R, const NtfsVolume& volume,
                                                     const NtfsRunArrays& mftRuns,
                                                     NtfsRunArrays& runs) {
  runs.Clear();
  DataPieces pieces;
  DataRunsOf(
      device, record, 0, recordNumber, R, volume,
      [&](uint32_t n) { return NtfsVcnToSectorInRuns(n, mftRuns, R); }, runs, &pieces, type);
  if (!pieces.whole || !pieces.realSize) {
    runs.Clear();
    return std::nullopt;
  }
  return pieces.realSize;
}

std::optional<bool> NtfsReadMftRunsFrom(std::string_view device, const NtfsVolume& volume,
                                        uint64_t mftStartSector, uint32_t R, NtfsRunArrays& runs) {
  runs.Clear();
  const uint64_t sectorBytes = ReadSizeBytes(1);
  const size_t bytes = static_cast<size_t>(ReadSizeBytes(R));
  if (mftStartSector == 0 || R == 0 || bytes == 0) return std::nullopt;
  std::vector<std::byte> record(bytes);
  if (!NtfsReadFileRecordAt(device, mftStartSector, R, record)) return std::nullopt;
  NtfsRunArrays known;
  if (!AppendDataRuns(record, std::nullopt, volume, known)) return std::nullopt;
  // Extension records of $MFT are found through the runs decoded so far, or record 0's own first
  // runs while none are.
  auto locate = [&](uint32_t n) -> uint64_t {
    if (n == 0) return mftStartSector;
    uint64_t s = NtfsVcnToSectorInRuns(n, runs, R);
    return s ? s : NtfsVcnToSectorInRuns(n, known, R);
  };
  DataPieces pieces;
  const NtfsRunListEnd end =
      DataRunsOf(device, record, mftStartSector, 0, R, volume, locate, runs, &pieces);
  // The $MFT cannot be larger than its volume: runs past that bound are damaged, and walking
  // them would read records that cannot exist.
  const size_t credible = NtfsRunsWithinVolume(runs, volume);
  // Whole when the runs reach the size its first piece gives: a piece in an extension record that
  // could not be read leaves them short of it.
  const bool whole = end == NtfsRunListEnd::Complete && credible == runs.Count() &&
                     pieces.allocated && runs.TotalSectors() * sectorBytes == *pieces.allocated;
  runs.Truncate(credible);
  return whole;
}

size_t NtfsReadMftRunsWithAttrList(std::string_view device, const NtfsVolume& volume,
                                   uint64_t mftStartSector, uint32_t R) {
  ResetMftMap();
  g_MftSectorsPerRecord = R;
  const size_t bytes = static_cast<size_t>(ReadSizeBytes(R));
  if (mftStartSector == 0 || R == 0 || bytes == 0) return 0;
  std::vector<std::byte> record(bytes);

  // Pass 0: the root directory's index allocation, kept only when record 0 gives nothing.
  if (NtfsReadFileRecordAt(device, mftStartSector + uint64_t{kNtfsRootRecord} * R, R, record)) {
    const size_t p = NtfsFindNonResidentI30(record, kNtfsIndexAllocation, record.size());
    if (p != 0) {
      if (auto a = NtfsAttributeAt(record, p)) NtfsDecodeRunList(a->RunList(), volume, g_MftRuns);
    }
  }

  // Record 0 with a $DATA: its runs replace pass 0's.
  NtfsRunArrays built;
  if (NtfsReadMftRunsFrom(device, volume, mftStartSector, R, built)) g_MftRuns = std::move(built);
  return g_MftRuns.Count();
}
