#include "engine/scanlog/ScanLogHeader.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/records/RecordBuilders.h"
#include "engine/records/ScanState.h"
#include "engine/scanlog/ScanLogFormat.h"
#include "engine/scanlog/ScanLogGlobals.h"
#include "engine/scanlog/ScanLogReader.h"
#include "engine/scanlog/WitnessedClusterSizes.h"
#include "platform/ByteOrder.h"
#include "platform/TextCodec.h"
#include "prompts/UserPrompts.h"
#include "storage/BootSector.h"
#include "storage/DiskImageFolder.h"
#include "storage/FatBootSector.h"
#include "storage/SectorIo.h"
#include "storage/SourceChoice.h"
#include "storage/SourceGlobals.h"
#include "storage/ntfs/NtfsMftMap.h"

namespace {

bool ReadGeometry(LogCursor& c, VolumeGeometry& geometry) {
  std::array<uint32_t, 12> inVolumeOrder{};
  for (size_t index : kGeometryLogOrder)
    if (!c.Le32(inVolumeOrder[index])) return false;
  geometry = GeometryFromArray(inVolumeOrder);
  return true;
}

// Reads one header field into its slot; false when the file ends inside it, or, for the disk
// model, when its count is above kMaxModelUnits (tooLongUnits then holds that count).
bool ReadField(LogCursor& c, const HeaderFieldLayout& layout, ScanLogHeader& h,
               uint32_t& tooLongUnits) {
  const HeaderSlot slot = SlotOf(h, layout.field);
  switch (layout.encoding) {
    case HeaderEncoding::Title: {
      std::span<const std::byte> title;
      return c.Take(2 * kScanLogTitleUnits, title);  // never read back
    }
    case HeaderEncoding::U8:
      return c.U8(*std::get<uint8_t*>(slot));
    case HeaderEncoding::Le16:
      return c.Le16(*std::get<uint16_t*>(slot));
    case HeaderEncoding::Le32: {
      if (auto* u = std::get_if<uint32_t*>(&slot)) return c.Le32(**u);
      uint32_t v = 0;
      if (!c.Le32(v)) return false;
      *std::get<int32_t*>(slot) = static_cast<int32_t>(v);
      return true;
    }
    case HeaderEncoding::Le64:
      return c.Le64(*std::get<uint64_t*>(slot));
    case HeaderEncoding::CountedWide: {
      uint32_t units = 0;
      if (!c.Le32(units)) return false;
      if (units > kMaxModelUnits) {
        tooLongUnits = units;
        return false;
      }
      return c.Units(units, *std::get<std::u16string*>(slot));
    }
    case HeaderEncoding::ShortWide:
      return c.ShortWide(*std::get<std::u16string*>(slot));
    case HeaderEncoding::Geometry:
      return ReadGeometry(c, *std::get<VolumeGeometry*>(slot));
  }
  return false;
}

bool ReadPartition(LogCursor& c, PartitionRecord& p) {
  constexpr const PartitionEntryLayout& at = kPartitionEntry;
  std::span<const std::byte> f;
  if (!c.Take(at.bytes, f)) return false;
  p = PartitionRecord{};
  p.endSector = bo::LoadLe64(f, at.endSector);
  p.startSector = bo::LoadLe64(f, at.startSector);
  p.clusterSize = bo::LoadLe32(f, at.clusterSize);
  p.clusterBase = bo::LoadLe32(f, at.clusterBase);
  p.fat1Start = bo::LoadLe32(f, at.fat1Start);
  p.reservedSectors = bo::LoadLe32(f, at.reservedSectors);
  p.rootDirSectors = bo::LoadLe32(f, at.rootDirSectors);
  p.rootStart = bo::LoadLe32(f, at.rootStart);
  p.fat2Start = bo::LoadLe32(f, at.fat2Start);
  p.fatSize = bo::LoadLe32(f, at.fatSize);
  // The name runs to its first zero unit; the record keeps at most 9 units and a terminator.
  std::u16string name;
  for (size_t i = 0; i < kPartitionNameUnits; ++i) {
    const char16_t u = static_cast<char16_t>(bo::LoadLe16(f, at.name + 2 * i));
    if (u == 0) break;
    name.push_back(u);
  }
  CopyShortText(p.name, name);
  p.fileRecordSectors = bo::LoadLe32(f, at.fileRecordSectors);
  p.indexRecordSectors = bo::LoadLe32(f, at.indexRecordSectors);
  return true;
}

// A volume whose geometry the detection does not read (FAT12): the boot sector at the log's start
// on the chosen source must be one, of that kind and sector size.
bool BootSectorNamesKind(const ScanLogHeader& h, FileSystemKind kind) {
  if (kind != FileSystemKind::Fat12 || h.startSector > static_cast<uint64_t>(kMaxSourceSector))
    return false;
  std::vector<std::byte> sector(h.bytesPerSector);
  if (ReadSectorsQuietly(CurrentDevicePath(), static_cast<int64_t>(h.startSector), 1, sector) != 1)
    return false;
  return HasBootSignature(sector) && FatKindByLabel(sector) == kind &&
         ReadFatBootSector(sector).bytesPerSector == h.bytesPerSector;
}

bool IsFlag(int32_t v) {
  return v == 0 || v == 1;
}

// A found file system's layout as the found-file-systems page puts it into the volume geometry.
VolumeGeometry FoundGeometry(const PartitionRecord& p) {
  VolumeGeometry g{};
  g.SectorsPerCluster = p.clusterSize;
  g.RootDirectorySectors = p.rootDirSectors;
  g.SectorsPerMftRecord = p.fileRecordSectors;
  g.SectorsPerIndexRecord = p.indexRecordSectors;
  return g;
}

}  // namespace

HeaderSlot SlotOf(ScanLogHeader& h, HeaderField field) {
  switch (field) {
    case HeaderField::Title:
      return std::monostate{};
    case HeaderField::Style:
      return &h.style;
    case HeaderField::DiskModel:
      return &h.diskModel;
    case HeaderField::Device:
      return &h.currentDevice;
    case HeaderField::DriveLetter:
      return &h.driveLetter;
    case HeaderField::SectorSize:
      return &h.bytesPerSector;
    case HeaderField::DiskNumber:
      return &h.selectedDiskNumber;
    case HeaderField::PartitionIndex:
      return &h.selectedPartitionIndex;
    case HeaderField::FileSystem:
      return &h.fileSystemName;
    case HeaderField::NodeText:
      return &h.sourceNodeText;
    case HeaderField::StartSector:
      return &h.startSector;
    case HeaderField::EndSector:
      return &h.endSector;
    case HeaderField::VolumeGeometry:
      return &h.volumeGeometry;
    case HeaderField::ScanGeometry:
      return &h.scanGeometry;
    case HeaderField::ScanFileSystem:
      return &h.scanFileSystemName;
    case HeaderField::FormattedMode:
      return &h.formattedMode;
    case HeaderField::PartitionMode:
      return &h.partitionMode;
    case HeaderField::PartitionPass:
      return &h.partitionPass;
    case HeaderField::ChosenFileSystem:
      return &h.chosenFileSystem;
  }
  return std::monostate{};
}

std::string ScanLogProblemText(const ScanLogProblem& p) {
  std::string_view name;
  for (const HeaderFieldLayout& layout : kScanLogHeader)
    if (layout.field == p.field) name = layout.name;
  const std::string field = "The header's " + std::string(name);
  const std::string value = std::to_string(p.value);
  switch (p.fault) {
    case ScanLogFault::None:
      return {};
    case ScanLogFault::Cut:
      return "The file is cut short: it ends inside the header's " + std::string(name) + ".";
    case ScanLogFault::BadStyle:
    case ScanLogFault::BadFlag:
      return field + " is " + value + ", neither 0 nor 1.";
    case ScanLogFault::ModelTooLong:
      return field + " is " + value + " characters long, more than the " +
             std::to_string(kMaxModelUnits) + " a log holds.";
    case ScanLogFault::BadDriveLetter:
      return field + " (code " + value + ") is not a letter from A to Z.";
    case ScanLogFault::BadSectorSize:
      return field + " " + value + " is not one the program reads.";
    case ScanLogFault::UnknownFileSystem:
      return field + " \"" + p.text + "\" is none of NTFS, FAT12, FAT16 and FAT32.";
    case ScanLogFault::SectorBeyondLimit:
      return field + " " + value + " lies beyond what the program can read.";
    case ScanLogFault::PartitionsCut:
      return "The file is cut short: it ends inside its list of found file systems.";
    case ScanLogFault::TooManyPartitions:
      return "The file counts " + value + " found file systems, more than it holds.";
    case ScanLogFault::BadChosenFileSystem:
      return field + " " + value + " is not one of the found file systems (0 to " +
             std::to_string(p.limit) + ").";
    case ScanLogFault::BadRecords:
      return "Its folder and file records are damaged or cut short.";
    case ScanLogFault::BadGeometry:
      return (p.field == HeaderField::Title ? "Found file system " + std::to_string(p.limit)
                                            : field) +
             " gives " + value + " " + p.text + ", which no volume has.";
  }
  return {};
}

ScanLogCheck ParseScanLogHeader(ScanLogSource& source, std::u16string_view diskModel,
                                ScanLogHeader& out, ScanLogProblem* problem) {
  auto invalid = [problem](ScanLogFault fault, HeaderField field, uint64_t value = 0,
                           std::u16string_view text = {}) {
    if (problem)
      *problem = {.fault = fault, .field = field, .value = value, .text = Utf16ToUtf8(text)};
    return ScanLogCheck::Invalid;
  };
  ScanLogHeader h;
  LogCursor c(source, 0);
  // Each field is checked as soon as it is read: a log of another disk is told so even when it
  // is cut short after its model.
  for (const HeaderFieldLayout& layout : kScanLogHeader) {
    uint32_t tooLongUnits = 0;
    if (!ReadField(c, layout, h, tooLongUnits))
      return tooLongUnits != 0 ? invalid(ScanLogFault::ModelTooLong, layout.field, tooLongUnits)
                               : invalid(ScanLogFault::Cut, layout.field);
    if (layout.field == HeaderField::Style && h.style != 0 && h.style != 1)
      return invalid(ScanLogFault::BadStyle, layout.field, h.style);
    if (layout.field == HeaderField::DiskModel && h.diskModel != diskModel)
      return ScanLogCheck::WrongDevice;
  }

  if (!IsLogDriveLetter(h.driveLetter))
    return invalid(ScanLogFault::BadDriveLetter, HeaderField::DriveLetter, h.driveLetter);
  if (!IsValidSectorSize(h.bytesPerSector))
    return invalid(ScanLogFault::BadSectorSize, HeaderField::SectorSize, h.bytesPerSector);
  if (!IsKnownLogFileSystem(h.fileSystemName))
    return invalid(ScanLogFault::UnknownFileSystem, HeaderField::FileSystem, 0, h.fileSystemName);
  if (!h.scanFileSystemName.empty() && !IsKnownLogFileSystem(h.scanFileSystemName))
    return invalid(ScanLogFault::UnknownFileSystem, HeaderField::ScanFileSystem, 0,
                   h.scanFileSystemName);
  if (h.startSector > static_cast<uint64_t>(kMaxSourceSector))
    return invalid(ScanLogFault::SectorBeyondLimit, HeaderField::StartSector, h.startSector);
  if (h.endSector > static_cast<uint64_t>(kMaxSourceSector))
    return invalid(ScanLogFault::SectorBeyondLimit, HeaderField::EndSector, h.endSector);
  if (!IsFlag(h.formattedMode))
    return invalid(ScanLogFault::BadFlag, HeaderField::FormattedMode,
                   static_cast<uint32_t>(h.formattedMode));
  if (!IsFlag(h.partitionMode))
    return invalid(ScanLogFault::BadFlag, HeaderField::PartitionMode,
                   static_cast<uint32_t>(h.partitionMode));

  if (h.partitionMode != 0) {
    uint32_t count = 0;
    if (!c.Le32(count)) return invalid(ScanLogFault::PartitionsCut, HeaderField::Title);
    if (count > c.Remaining() / kPartitionEntry.bytes)
      return invalid(ScanLogFault::TooManyPartitions, HeaderField::Title, count);
    h.partitions.resize(count);
    for (PartitionRecord& p : h.partitions)
      if (!ReadPartition(c, p)) return invalid(ScanLogFault::PartitionsCut, HeaderField::Title);
  }
  // Every value the scans and the copy read with is checked as the boot sector's are: a geometry
  // no volume has would have them allocate or walk without bound.
  const auto badGeometry = [problem](HeaderField field, const GeometryValueFault& fault,
                                     uint64_t number = 0) {
    if (problem)
      *problem = {.fault = ScanLogFault::BadGeometry,
                  .field = field,
                  .value = fault.value,
                  .limit = number,
                  .text = std::string(fault.field)};
    return ScanLogCheck::Invalid;
  };
  if (const auto bad = ImplausibleGeometryValue(ParseFileSystemKind(h.fileSystemName),
                                                h.volumeGeometry, h.bytesPerSector))
    return badGeometry(HeaderField::VolumeGeometry, *bad);
  if (const auto bad = ImplausibleGeometryValue(ParseFileSystemKind(h.scanFileSystemName),
                                                h.scanGeometry, h.bytesPerSector))
    return badGeometry(HeaderField::ScanGeometry, *bad);
  for (size_t i = 0; i < h.partitions.size(); ++i) {
    const PartitionRecord& p = h.partitions[i];
    if (const auto bad = ImplausibleGeometryValue(p.Kind(), FoundGeometry(p), h.bytesPerSector))
      return badGeometry(HeaderField::Title, *bad, i + 1);
  }
  if (!IsLogChosenFileSystem(h.chosenFileSystem, h.partitions.size())) {
    if (problem)
      *problem = {.fault = ScanLogFault::BadChosenFileSystem,
                  .field = HeaderField::ChosenFileSystem,
                  .value = static_cast<uint32_t>(h.chosenFileSystem),
                  .limit = std::max<uint64_t>(h.partitions.size(), 1)};
    return ScanLogCheck::Invalid;
  }

  h.recordOffset = c.Position();
  out = std::move(h);
  return ScanLogCheck::Valid;
}

ScanLogCheck CheckScanLog(ScanLogSource& source, std::u16string_view diskModel, ScanLogHeader& out,
                          ScanLogProblem* problem) {
  ScanLogHeader h;
  const ScanLogCheck check = ParseScanLogHeader(source, diskModel, h, problem);
  if (check != ScanLogCheck::Valid) return check;
  if (!CheckScanLogRecords(source, h.recordOffset, h.HasFoundSections())) {
    if (problem) *problem = {.fault = ScanLogFault::BadRecords};
    return ScanLogCheck::Invalid;
  }
  out = std::move(h);
  return ScanLogCheck::Valid;
}

void ApplyScanLogHeader(const ScanLogHeader& h, const std::string& path) {
  ScanState& s = g_ScanState;
  s.partitionStyle = h.style;

  // The log describes a volume of the disk the user chose; which disk is read stays the user's
  // choice. The log's device number, drive letter and disk number name the slots the disk had
  // when the log was saved, and another disk may hold those slots now.
  ChangeSourceChoice([&h](SourceChoice& source) {
    source.bytesPerSector = static_cast<int32_t>(h.bytesPerSector);
    // The log keeps one byte of the index; -1 (no partition) must come back as -1.
    source.partitionIndex = static_cast<int8_t>(h.selectedPartitionIndex);
    source.fileSystem = ParseFileSystemKind(h.fileSystemName);
    source.nodeText = Utf16ToUtf8(h.sourceNodeText);
    source.startSector = static_cast<int64_t>(h.startSector);
    source.endSector = static_cast<int64_t>(h.endSector);
  });
  // The volume's geometry is what its boot sector gave; the lists are read with the one the saved
  // scan read them with, where that was another: only the FAT formatted scan reads with another.
  g_VolumeGeometry = h.volumeGeometry;
  s.readGeometry.reset();
  const bool fatFormatted = IsFatKind(ParseFileSystemKind(h.scanFileSystemName)) &&
                            h.formattedMode != 0 && h.partitionMode == 0;
  if (fatFormatted && GeometryAsArray(h.scanGeometry) != GeometryAsArray(h.volumeGeometry))
    s.readGeometry = h.scanGeometry;
  s.fileSystem = ParseFileSystemKind(h.scanFileSystemName);

  g_FormattedMode = h.formattedMode;
  g_PartitionMode = h.partitionMode;
  // The range search of a loaded log always starts again from the first pass.
  g_PartitionPass = 0;
  s.chosenFileSystem = h.chosenFileSystem;
  // The source may have changed: a map of the $MFT of the disk chosen before would give another
  // disk's records under this log's names, and the cluster sizes its records witnessed belong to
  // it. Those the log's scan noted come back (engine/scanlog/WitnessedClusterSizes.h).
  ResetMftMap();
  if (s.fileSystem == FileSystemKind::Ntfs)
    NoteWitnessedClusterSizes(h.startSector, h.scanGeometry.FatSizeSectors);
  if (h.partitionMode != 0) {
    FreePartitionList();
    for (PartitionRecord p : h.partitions) {
      // The FAT size of a found NTFS file system carries its witnessed cluster sizes only, and
      // the record sizes of a found FAT one the boot sectors of volumes made over it.
      if (p.Kind() == FileSystemKind::Ntfs && NoteWitnessedClusterSizes(p.startSector, p.fatSize))
        p.fatSize = 0;
      if (IsFatKind(p.Kind())) {
        for (const uint32_t sector : {p.fileRecordSectors, p.indexRecordSectors})
          if (sector != 0) s.volumeBootSectors.push_back(sector);
        p.fileRecordSectors = p.indexRecordSectors = 0;
      }
      AddPartitionRecord(s.partitionList, p, p.Name());
    }
    s.partitionCount = static_cast<uint32_t>(h.partitions.size());
  }
  s.recoveryMode = h.partitionMode != 0 ? 3 : h.formattedMode != 0 ? 2 : 1;

  g_LogRecordOffset = h.recordOffset;
  g_LogPath = path;
}

bool LogFitsChosenSource(const ScanLogHeader& h) {
  if (static_cast<int64_t>(h.bytesPerSector) != g_BytesPerSector) return false;
  // A range search starts where the user typed: no volume need lie there.
  if (h.partitionMode != 0) return true;
  const FileSystemKind kind = ParseFileSystemKind(h.fileSystemName);
  if (kind != FileSystemKind::Fat16 && kind != FileSystemKind::Fat32 &&
      kind != FileSystemKind::Ntfs)
    return BootSectorNamesKind(h, kind);
  // The volume is read where the log says it starts, on the disk chosen, and must be the one the
  // log was saved from; the source and geometry are put back either way.
  const SourceChoice chosen = CurrentSourceChoice();
  const VolumeGeometry before = g_VolumeGeometry;
  ChangeSourceChoice([&h, kind](SourceChoice& source) {
    source.fileSystem = kind;
    source.startSector = static_cast<int64_t>(h.startSector);
    source.endSector = static_cast<int64_t>(h.endSector);
  });
  g_VolumeGeometry = VolumeGeometry{};
  const bool found = DetectVolumeGeometry() == 1;
  const bool same = found && GeometryAsArray(g_VolumeGeometry) == GeometryAsArray(h.volumeGeometry);
  g_VolumeGeometry = before;
  ApplySourceChoice(chosen);
  return same;
}

int LoadScanLogHeader(const std::string& path, const LogSourceCheck& fitsSource) {
  auto fail = [](std::string_view text) {
    Prompts().ViewMsgBox(text);
    g_LogLoaded = 0;
    return 0;
  };
  if (path.empty()) return fail(kLogNoPathText);
  std::unique_ptr<ScanLogSource> source = OpenScanLogFile(path);
  if (!source) return fail(kLogOpenErrorText);
  ScanLogHeader h;
  ScanLogProblem problem;
  switch (CheckScanLog(*source, Utf8ToUtf16(g_SourceDiskModel), h, &problem)) {
    case ScanLogCheck::Valid:
      break;
    case ScanLogCheck::WrongDevice:
      return fail(kLogWrongDeviceText);
    case ScanLogCheck::Invalid:
      return fail(std::string(kLogInvalidText) + "\n" + ScanLogProblemText(problem));
  }
  if (!(fitsSource ? fitsSource(h) : LogFitsChosenSource(h))) return fail(kLogWrongDeviceText);
  ApplyScanLogHeader(h, path);
  return 1;
}
