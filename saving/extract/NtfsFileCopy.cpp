#include "saving/extract/NtfsFileCopy.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/records/ScanState.h"
#include "saving/extract/CopyCounters.h"
#include "saving/extract/ExtractSink.h"
#include "saving/extract/SectorVerdict.h"
#include "prompts/CopyGlobals.h"
#include "prompts/UserPrompts.h"
#include "storage/ExtentList.h"
#include "storage/ntfs/NtfsAttributes.h"
#include "storage/ntfs/NtfsCompressionUnits.h"
#include "storage/ntfs/NtfsLznt1.h"
#include "storage/ntfs/NtfsMftMap.h"
#include "storage/ntfs/NtfsPresentAllocation.h"
#include "storage/ntfs/NtfsRecord.h"
#include "storage/ntfs/NtfsRunList.h"
#include "storage/SectorIo.h"
#include "storage/SourceGlobals.h"
#include "storage/SourceRead.h"
#include "storage/VolumeGeometry.h"

namespace {

// Attribute header flags (16 bits at 12) whose data is not stored as plain clusters.
constexpr size_t kAttributeFlagsField = 12;
constexpr uint16_t kCompressionMask = 0x00FF;
constexpr uint16_t kLznt1 = 0x0001;
constexpr uint16_t kEncrypted = 0x4000;
// Non-resident header: the compression unit's exponent (8 bits at 34).
constexpr size_t kCompressionUnitField = 34;
// The largest compression unit taken: 16 clusters of 64 KiB. A larger one is a damaged header.
constexpr uint64_t kMaxCompressionUnitBytes = 1024 * 1024;
// Non-resident header: allocated size (64 bits at 40), the attribute's whole length in clusters'
// bytes (for a compressed attribute its sparse clusters too); initialized size (64 bits at 56),
// bytes past which read as zeros.
constexpr size_t kAllocatedSizeField = 40;
constexpr size_t kInitializedSizeField = 56;
constexpr size_t kNonResidentHeaderBytes = 64;

// What the copy of one file reads from, taken when it starts.
struct NtfsCopySource {
  std::string device;
  NtfsVolume volume;
  uint32_t recordSectors = 0;  // sectors per FILE record; 0: the layout is not known
  uint64_t sectorBytes = 0;    // bytes one sector of the source holds; 0: not a valid size
  const NtfsRunArrays* mftRuns = nullptr;  // the $MFT map the scan built
};

// How the file's clusters are judged: the evidence's verdict, and the file's claim on them (strong
// while its record is in use).
struct ClusterJudge {
  SectorVerdict verdict;
  ClaimStrength strength = ClaimStrength::Strong;
  uint32_t clusterSectors = 1;
  const SectorRanges* superseded = nullptr;  // what later records took of this one's clusters
  ClusterMap::Own Own(uint64_t sector, uint64_t count) const {
    ClusterMap::Own own = verdict.Own(sector, count, strength, clusterSectors);
    if (superseded) {
      const uint64_t end = count > UINT64_MAX - sector ? UINT64_MAX : sector + count;
      const uint64_t taken = superseded->FirstIn(sector, end) - sector;
      if (taken < count && (own.why == NotOwn::None || taken < own.sectors)) {
        own = {taken, NotOwn::Overwritten};
        if (clusterSectors > 1) own.sectors -= own.sectors % clusterSectors;
      }
    }
    return own;
  }
  std::optional<CutReason> Refuses(const NtfsCompressionUnit& unit) const {
    for (const NtfsCompressionUnit::Piece& p : unit.pieces) {
      const ClusterMap::Own own = Own(p.startSector, p.sectors);
      if (own.why != NotOwn::None) return CutReasonOf(own.why);
    }
    return std::nullopt;
  }
};

NtfsCopySource CurrentSource() {
  NtfsCopySource source;
  const SourceRead read = CurrentSourceRead();
  source.device = read.device;
  source.volume = NtfsVolumeOf(g_VolumeGeometry, read.endSector);
  source.recordSectors = g_VolumeGeometry.SectorsPerMftRecord;
  source.sectorBytes = ReadSizeBytes(1);
  source.mftRuns = &g_MftRuns;
  return source;
}

// How the file's FILE record was read.
enum class RecordRead {
  Whole,       // a FILE record whose fix-up applied
  Unreadable,  // a sector of it could not be read
  Damaged,     // what was read is no FILE record whose update sequence could be applied
};

// Reads the file's FILE record and applies the fix-up. Unless it is Whole, nothing in it may be
// trusted.
RecordRead ReadFileRecord(const NtfsCopySource& source, const NtfsCopyRequest& r,
                          std::vector<std::byte>& record) {
  const uint32_t R = source.recordSectors;
  const uint64_t bytes = R * source.sectorBytes;
  if (R == 0 || bytes == 0) return RecordRead::Damaged;
  record.assign(static_cast<size_t>(bytes), std::byte{0});
  int read = 0;
  if (r.recordSector != 0) {
    if (r.recordSector > uint64_t{INT64_MAX}) return RecordRead::Damaged;
    read = ReadSectors(source.device, static_cast<int64_t>(r.recordSector), R, record);
  } else {
    read = NtfsReadMftRecord(source.device, *source.mftRuns, R, r.recordNumber, record);
  }
  // A sector of zeros in a record may have cost it the attributes that tell.
  if (read != 1) return RecordRead::Unreadable;
  if (IsNtfsFileRecord(record) && ApplyUpdateSequenceFixup(record) == 1) return RecordRead::Whole;
  return RecordRead::Damaged;
}

// What the header of the data attribute's first piece (VCN 0) says about how its data is stored.
struct DataHeader {
  uint16_t flags = 0;
  bool nonResident = false;
  uint8_t unitExponent = 0;             // compression unit: 2^unitExponent clusters
  std::optional<uint64_t> initialized;  // non-resident only
  uint64_t allocated = 0;               // non-resident only; 0: not known
  bool Encrypted() const { return (flags & kEncrypted) != 0; }
  // Only clusters are stored compressed: a resident value is plain even when the file carries the
  // flag (as every file of a compressed folder does).
  bool Compressed() const { return nonResident && (flags & kCompressionMask) != 0; }
};

DataHeader HeaderOf(const NtfsAttribute& a) {
  DataHeader h;
  h.flags = bo::LoadLe16(a.bytes, kAttributeFlagsField);
  h.nonResident = a.nonResident == 1;
  // Only the piece that maps from VCN 0 carries the attribute's sizes.
  if (a.nonResident == 1 && a.length >= kNonResidentHeaderBytes && a.StartingVcn() == 0) {
    h.initialized = bo::LoadLe64(a.bytes, kInitializedSizeField);
    h.allocated = bo::LoadLe64(a.bytes, kAllocatedSizeField);
    h.unitExponent = bo::Load8(a.bytes, kCompressionUnitField);
  }
  return h;
}

// The header of the unnamed $DATA piece that starts at VCN 0 in record.
std::optional<DataHeader> FirstPieceIn(bo::Bytes record) {
  std::optional<DataHeader> found;
  NtfsForEachAttribute(record, NtfsFirstAttributeOffset(record), record.size(),
                       [&](const NtfsAttribute& a) {
                         if (a.type != kNtfsDataAttribute || a.nameLength != 0 ||
                             a.nonResident != 1 || a.StartingVcn() != 0)
                           return true;
                         found = HeaderOf(a);
                         return false;
                       });
  return found;
}

// A base record without an unnamed $DATA of its own: the data's first piece in the extension
// record its attribute list names (only one that still belongs to this file counts).
std::optional<DataHeader> FirstPieceThroughList(const NtfsCopySource& source, bo::Bytes base,
                                                uint32_t number) {
  const auto entries =
      NtfsCollectAttributeListEntries(source.device, base, source.volume, kNtfsDataAttribute);
  std::vector<std::byte> other(base.size());
  for (const auto& e : entries) {
    if (e.nameLength != 0 || e.startingVcn != 0 || e.recordNumber == number) continue;
    NtfsReadMftRecord(source.device, *source.mftRuns, source.recordSectors, e.recordNumber, other);
    if (!IsNtfsFileRecord(other) || ApplyUpdateSequenceFixup(other) != 1) continue;
    if (!NtfsIsExtensionRecord(other) || NtfsBaseRecordNumber(other) != number) continue;
    return FirstPieceIn(other);
  }
  return std::nullopt;
}

// Encrypted clusters, and clusters compressed in a form other than LZNT1, cannot be decoded.
bool Unsupported(const DataHeader& h) {
  return h.nonResident &&
         (h.Encrypted() || (h.Compressed() && (h.flags & kCompressionMask) != kLznt1));
}

// A file the signature scan found at an extension record whose base it could not take: its size
// (listed as 0) is not known, so no empty file may stand for it.
bool FoundAsExtension(const NtfsCopySource& source, const NtfsCopyRequest& r) {
  if (r.recordSector == 0 || source.recordSectors == 0) return false;
  std::vector<std::byte> record;
  return ReadFileRecord(source, r, record) == RecordRead::Whole && NtfsIsExtensionRecord(record);
}

// Why an empty file may not be made as a whole one: its record could not be read, or its
// attributes break off before their end (the size of 0 the scan listed may be only what it could
// not read).
std::optional<CutReason> EmptyFileRefused(const NtfsCopySource& source, const NtfsCopyRequest& r) {
  std::vector<std::byte> record;
  switch (ReadFileRecord(source, r, record)) {
    case RecordRead::Whole: break;
    case RecordRead::Unreadable: return CutReason::Unreadable;
    case RecordRead::Damaged: return CutReason::RecordDamaged;
  }
  if (!NtfsAttributesEndWhole(record)) return CutReason::RecordDamaged;
  return std::nullopt;
}

NtfsCopyResult AsResult(ExtractEnd end) {
  return AsCopyResult<NtfsCopyResult>(end);
}

// The byte of part where its first sector that may not have been read starts, after a read that
// did not deliver every sector: the read zero-fills exactly those, so the first sector of zeros
// (a sector of zeros that was read is taken as lost too, which only costs more of the file).
size_t FirstLostByte(bo::Bytes part, uint64_t sectorBytes) {
  const size_t bytes = static_cast<size_t>(sectorBytes);
  for (size_t at = 0; at + bytes <= part.size(); at += bytes) {
    const auto sector = part.subspan(at, bytes);
    if (std::all_of(sector.begin(), sector.end(), [](std::byte b) { return b == std::byte{0}; }))
      return at;
  }
  return 0;
}

// Reads the real clusters of a compression unit into out, in reads that fit the copy buffer, as
// the plain copy reads; sectors that could not be read are zeros. Gives the byte of out where the
// first of them starts, if any.
std::optional<size_t> ReadUnit(const NtfsCopySource& source, const NtfsCompressionUnit& unit,
                               bo::MutableBytes out) {
  const uint64_t sectorBytes = source.sectorBytes;
  const uint64_t perRead = kNtfsCopyBufferBytes / sectorBytes;
  std::optional<size_t> lost;
  uint64_t at = 0;
  for (const NtfsCompressionUnit::Piece& p : unit.pieces) {
    for (uint64_t done = 0; done < p.sectors;) {
      const uint64_t count = std::min(perRead, p.sectors - done);
      const auto part = out.subspan(static_cast<size_t>(at * sectorBytes),
                                    static_cast<size_t>(count * sectorBytes));
      std::fill(part.begin(), part.end(), std::byte{0});
      const bool read = p.startSector + done <= uint64_t{INT64_MAX} &&
                        ReadSectors(source.device, static_cast<int64_t>(p.startSector + done),
                                    static_cast<uint32_t>(count), part) == 1;
      if (!read && !lost)
        lost = static_cast<size_t>(at * sectorBytes) + FirstLostByte(part, sectorBytes);
      at += count;
      done += count;
    }
  }
  return lost;
}

// Writes a compressed file unit by unit: a sparse unit as a hole, a stored one as read (a sector
// that could not be read is zeros there, as in a plain file), a compressed one decompressed. A
// damaged unit ends the file after the part of it that decoded, or at its start when its layout
// is damaged (Short, even when that part reaches the size). A sector of a compressed unit's
// stream that could not be read ends the file where the chunk that held it starts: what decodes
// from zeros in its place is not the file.
NtfsCopyResult CopyCompressed(const NtfsCopySource& source, const ExtractTarget& target,
                              const NtfsRunArrays& runs, size_t runCount, uint64_t unitSectors,
                              uint64_t attributeSectors, const ClusterJudge& judge,
                              CopyObserver& observer) {
  const uint64_t sectorBytes = source.sectorBytes;
  if (sectorBytes == 0 || sectorBytes > kNtfsCopyBufferBytes || unitSectors == 0 ||
      unitSectors > kMaxCompressionUnitBytes / sectorBytes)
    return NtfsCopyResult::NotCopied;
  ExtractSink sink(target, observer);
  if (const auto failed = sink.Create()) return AsResult(*failed);
  const size_t unitBytes = static_cast<size_t>(unitSectors * sectorBytes);
  std::vector<std::byte> stored(unitBytes);
  std::vector<std::byte> decoded(unitBytes);
  NtfsCompressionUnits units(runs, runCount, unitSectors, attributeSectors);
  NtfsCompressionUnit unit;
  while (sink.Remaining() > 0 && units.Next(unit)) {
    if (const auto end = sink.Interrupted()) return AsResult(*end);
    // What decodes from a unit with clusters that are not the file's own is not the file.
    if (const auto why = judge.Refuses(unit)) return AsResult(sink.CutAt(*why));
    uint64_t have = unit.coveredSectors * sectorBytes;
    bool damaged = false;
    bool unreadable = false;
    if (unit.kind == NtfsCompressionUnit::Kind::Damaged) {
      return AsResult(sink.Finish(true));
    } else if (unit.kind == NtfsCompressionUnit::Kind::Stored) {
      ReadUnit(source, unit, decoded);
    } else if (unit.kind == NtfsCompressionUnit::Kind::Compressed) {
      const auto input =
          std::span(stored).first(static_cast<size_t>(unit.RealSectors() * sectorBytes));
      const std::optional<size_t> lost = ReadUnit(source, unit, input);
      const Lznt1Outcome out = Lznt1DecompressUnit(input, decoded);
      if (out.damaged) {
        have = std::min<uint64_t>(have, out.bytes);
        damaged = true;
      }
      const size_t intact = lost ? Lznt1DecodedBefore(input, *lost) : SIZE_MAX;
      if (intact < have) {
        have = intact;
        unreadable = true;
      }
    }
    const auto end = unit.kind == NtfsCompressionUnit::Kind::Sparse
                         ? sink.WriteHole(have)
                         : sink.Write(std::span(decoded).first(static_cast<size_t>(have)));
    if (end) return AsResult(*end);
    if (unreadable) return AsResult(sink.CutAt(CutReason::Unreadable));
    if (damaged) return AsResult(sink.Finish(true));
  }
  return AsResult(sink.Finish());
}

// Writes the file from extents (a sparse one is left as a hole, unread) in reads of at most
// kNtfsCopyBufferBytes.
NtfsCopyResult CopyExtents(const NtfsCopySource& source, const ExtractTarget& target,
                           const ExtentList& extents, const ClusterJudge& judge,
                           CopyObserver& observer) {
  // Sectors per read follow from the buffer, so large sectors never overflow it.
  const uint64_t sectorBytes = source.sectorBytes;
  const uint32_t perRead =
      sectorBytes ? static_cast<uint32_t>(kNtfsCopyBufferBytes / sectorBytes) : 0;
  if (perRead == 0) return NtfsCopyResult::NotCopied;
  ExtractSink sink(target, observer);
  if (const auto failed = sink.Create()) return AsResult(*failed);
  const uint32_t spc = source.volume.sectorsPerCluster;
  std::vector<std::byte> buffer(kNtfsCopyBufferBytes);

  for (const ExtentNode* e = extents.Head(); e && sink.Remaining() > 0; e = e->next.get()) {
    // Run lists name whole clusters: a well-formed extent loses nothing here.
    const uint64_t sectors = spc ? e->sectorCount / spc * spc : e->sectorCount;
    for (uint64_t done = 0; done < sectors && sink.Remaining() > 0;) {
      if (const auto end = sink.Interrupted()) return AsResult(*end);
      // A sparse run is a hole, left in one step: nothing to read, nothing to write. Sectors past
      // the file's end are not read: a bad one there is no loss to the file.
      const uint64_t needed = (sink.Remaining() + sectorBytes - 1) / sectorBytes;
      const uint32_t count = static_cast<uint32_t>(
          e->sparse ? std::min<uint64_t>(sectors - done, UINT32_MAX)
                    : std::min<uint64_t>(std::min<uint64_t>(perRead, sectors - done), needed));
      std::optional<ExtractEnd> end;
      // The file ends before the first of its clusters that is not its own.
      const ClusterMap::Own own = e->sparse ? ClusterMap::Own{count, NotOwn::None}
                                            : judge.Own(e->startSector + done, count);
      const auto take = static_cast<uint32_t>(own.sectors);
      if (e->sparse) {
        end = sink.WriteHole(count * sectorBytes);
      } else if (take > 0) {
        const auto part =
            sink.ReadArea(std::span(buffer).first(static_cast<size_t>(take * sectorBytes)));
        // ReadSectors zero-fills every sector it could not read: the part holds nothing stale.
        if (e->startSector + done <= uint64_t{INT64_MAX})
          ReadSectors(source.device, static_cast<int64_t>(e->startSector + done), take, part);
        else
          std::fill(part.begin(), part.end(), std::byte{0});
        end = sink.Write(part);
      }
      if (end) return AsResult(*end);
      if (own.why != NotOwn::None) return AsResult(sink.CutAt(CutReasonOf(own.why)));
      done += count;
    }
    if (const auto end = sink.PreviewStopped()) return AsResult(*end);
  }
  return AsResult(sink.Finish());
}

// Writes resident data: the value itself, cut to the size.
NtfsCopyResult CopyResident(const ExtractTarget& target, bo::Bytes value, CopyObserver& observer) {
  ExtractSink sink(target, observer);
  if (const auto failed = sink.Create()) return AsResult(*failed);
  std::vector<std::byte> bytes(value.begin(),
                               value.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min<uint64_t>(target.size, value.size())));
  if (const auto end = sink.Write(bytes)) return AsResult(*end);
  return AsResult(sink.Finish());
}

}  // namespace

NtfsCopyResult CopyNtfsFile(const NtfsCopyRequest& r, CopyObserver& observer) {
  if (r.saving) observer.OnFileStarted(r.targetText, r.name);
  g_CopySkipOnce = 0;
  if (r.saving && !observer.Admit({r.name, r.size, r.deleted})) return NtfsCopyResult::Refused;
  NtfsCopySource source = CurrentSource();
  ExtractTarget target = TargetOf(r, FileTimeToTimespec(r.modified));
  // A file left unwritten for a reason the user can be told.
  auto notCopied = [&observer](CutReason why) {
    observer.OnFileCut(why);
    return NtfsCopyResult::NotCopied;
  };

  NtfsVolume& volume = source.volume;
  const bool layoutKnown = source.recordSectors != 0 && volume.sectorsPerCluster != 0;
  if (r.size == 0 && !FoundAsExtension(source, r)) {
    // Nothing to read but the record: an empty file with the record's time, when the record says
    // so whole.
    if (r.saving) g_CopiedFileCount.fetch_add(1);
    if (layoutKnown)
      if (const auto why = EmptyFileRefused(source, r)) return notCopied(*why);
    ExtractSink sink(target, observer);
    if (const auto failed = sink.Create()) return AsResult(*failed);
    return AsResult(sink.Finish());
  }

  if (!layoutKnown) {
    // Nothing of this volume can be read; the user hears it once, not as one silent failure per
    // file.
    if (r.saving) {
      g_CopiedFileCount.fetch_add(1);
      if (!g_CopyNoLayoutNoticed.exchange(true)) Prompts().ViewMsgBox(kNtfsNoLayoutNotice);
    }
    return NtfsCopyResult::NotCopied;
  }
  std::vector<std::byte> record;
  size_t at = 0;
  int kind = 0;
  std::optional<DataHeader> header;
  const RecordRead read = ReadFileRecord(source, r, record);
  // A record found at its sector that extends another holds no file's data or size of its own:
  // the scan names its base record instead, and where it could not, the file is not copied.
  const bool usable = read == RecordRead::Whole && !(r.recordSector != 0 && NtfsIsExtensionRecord(record));
  if (usable) {
    kind = NtfsFindDataAttribute(record, at);
    if (kind != 0) {
      if (auto a = NtfsAttributeAt(record, at)) header = HeaderOf(*a);
    } else {
      header = FirstPieceThroughList(source, record, r.recordNumber);
    }
  }
  if (header && Unsupported(*header)) {
    // Clusters that cannot be decoded, written as they are, would be garbage under the file's
    // name: the file is left and counted as not copied.
    if (r.saving) {
      g_CopyUnsupportedFileCount.fetch_add(1);
      if (header->Encrypted() && !g_CopyEncryptedNoticed.exchange(true))
        Prompts().ViewMsgBox(kNtfsEncryptedNotice);
    }
    return NtfsCopyResult::Unsupported;
  }
  if (r.saving) g_CopiedFileCount.fetch_add(1);
  if (read == RecordRead::Unreadable) return notCopied(CutReason::Unreadable);
  if (!usable || !header) return notCopied(CutReason::RecordDamaged);

  if (kind == 1) {
    const auto a = NtfsAttributeAt(record, at);
    bool ok = false;
    const bo::Bytes value = a ? a->ResidentValue(ok) : bo::Bytes{};
    if (!ok) return notCopied(CutReason::RecordDamaged);
    return CopyResident(target, value, observer);
  }

  // Whether the present volume holds this very record (then its clusters are its own where the
  // present $Bitmap gives them to a file), and how strongly it claims them.
  const bool inUse = (NtfsRecordFlags(record) & 1) != 0;
  ClusterJudge judge;
  judge.strength = inUse ? ClaimStrength::Strong : ClaimStrength::Weak;
  if (r.evidence) {
    // A record read by its number through the present $MFT is the present volume's only when
    // that $MFT holds it in use: an older life's record there keeps the flags it had.
    const bool present =
        r.recordSector != 0
            ? NtfsIsPresentRecord(r.evidence->ntfsRecords, record, r.recordSector)
            : NtfsIsPresentRecordNumber(r.evidence->ntfsRecords, record, r.recordNumber);
    judge.verdict = SectorVerdict(&r.evidence->clusters, present);
    const auto later =
        r.evidence->ntfsSuperseded.find(r.recordSector != 0 ? r.recordSector : r.recordNumber);
    if (later != r.evidence->ntfsSuperseded.end()) judge.superseded = &later->second;
  }

  NtfsRunArrays runs;
  // Runs counted in clusters of a size nothing on the volume confirms are read through no guess;
  // the user hears once that such files were left.
  auto otherClusterSize = [&] {
    if (r.saving && !g_CopyClusterSizeNoticed.exchange(true))
      Prompts().ViewMsgBox(kNtfsClusterSizeNotice);
    return notCopied(CutReason::Layout);
  };
  if (r.recordSector != 0 && r.recordNumber != 0) {
    // A record found by its signature may be older than the volume's present format: its runs
    // count clusters of the size it was written with.
    NtfsRunsPlaced why = NtfsRunsPlaced::Placed;
    const auto written =
        NtfsReadDataRunsAsWritten(source.device, record, r.recordNumber, r.recordSector,
                                  source.recordSectors, volume, runs, &why);
    if (!written) {
      // Pieces of its data that could not be found, or sizes that agree on no cluster size, tell
      // nothing of a format: the record is damaged or incomplete.
      if (why == NtfsRunsPlaced::Untold) return notCopied(CutReason::RecordDamaged);
      return otherClusterSize();
    }
    volume = *written;
  } else if (NtfsReadDataRunsOfVolume(source.device, record, r.recordNumber, source.recordSectors,
                                      volume, runs) == NtfsRunsPlaced::OtherSize) {
    // An older life's record that the present $MFT still holds.
    return otherClusterSize();
  }
  judge.clusterSectors = volume.sectorsPerCluster;
  ExtentList extents;
  // Runs that together claim more clusters than the volume holds are damaged (a sparse run of
  // 2^24 clusters would fill the target with invented zeros): only those before are copied, and
  // the file comes out short.
  const size_t credible = NtfsRunsWithinVolume(runs, volume);
  target.validBytes = header->initialized ? std::min(*header->initialized, r.size) : r.size;
  if (header->Compressed()) {
    const uint64_t clusterBytes = uint64_t{volume.sectorsPerCluster} * source.sectorBytes;
    const uint64_t unitClusters =
        NtfsCompressionUnitClusters(header->unitExponent, clusterBytes, kMaxCompressionUnitBytes);
    if (unitClusters == 0 || credible == 0) return notCopied(CutReason::RecordDamaged);
    // An allocated size of no whole number of clusters is no length to hold the runs to.
    const uint64_t attributeSectors =
        header->allocated % clusterBytes == 0 ? header->allocated / source.sectorBytes : 0;
    return CopyCompressed(source, target, runs, credible, unitClusters * volume.sectorsPerCluster,
                          attributeSectors, judge, observer);
  }
  for (size_t i = 0; i < credible; ++i)
    if (!AppendExtentNode(extents, runs.starts[i], runs.lengths[i], runs.IsSparse(i)))
      return NtfsCopyResult::NotCopied;
  if (extents.Count() == 0) return notCopied(CutReason::RecordDamaged);
  return CopyExtents(source, target, extents, judge, observer);
}
