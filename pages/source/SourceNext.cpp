/*
 * Runs the checks for Next on the source page and builds the notices they show. CheckSourceNext
 * rejects group nodes and sources no click chose first. SourceOpenProblem then reports rights and
 * changed-disk refusals ahead of the other checks. After that, the code takes either the volume
 * path (partitionStyle 0: file system, range, a timed first-sector read and boot-sector detection)
 * or the range path (parsed edits, combo, timed read). g_ChangedAtNext carries a changed-disk
 * refusal to SourceListingOutdated.
 */
#include "pages/source/SourceNext.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "engine/records/ScanState.h"
#include "pages/ModeGlobals.h"
#include "pages/source/SourceNames.h"
#include "platform/BoundedWork.h"
#include "platform/DeviceNamespace.h"
#include "platform/ProcessRights.h"
#include "prompts/UserPrompts.h"
#include "storage/DiskImageFolder.h"
#include "storage/SectorIo.h"
#include "storage/SourceChoice.h"
#include "storage/SourceGlobals.h"
#include "storage/VolumeGeometry.h"
#include "storage/partitions/DiskListing.h"

namespace {

// Compares byte by byte through tolower on unsigned char, so "disk0" starts with "Disk". A text
// shorter than the prefix never matches.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// Shows the notice and returns Refused, so each check in CheckSourceNext can refuse in a single
// return.
SourceNextStep Refuse(std::string_view text) {
  Prompts().ViewMsgBox(text);
  return SourceNextStep::Refused;
}

// A text that is all blanks becomes empty, and ParseSectorNumber then refuses it.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// The file systems of the first three items of the range modes' combo (kRangeFileSystems).
constexpr FileSystemKind kRangeFileSystemKinds[3] = {FileSystemKind::Fat16, FileSystemKind::Fat32,
                                                     FileSystemKind::Ntfs};

// Next met another disk under the chosen name.
bool g_ChangedAtNext = false;

}  // namespace

// Reports true when this Next was refused for a changed disk, or when either of the other two
// checks says so.
bool SourceListingOutdated() {
  return g_ChangedAtNext || ChosenDiskRefused() || ChosenSourceChanged();
}

// Reads one sector of bytesPerSector bytes on a thread through RunWithin. For an image, it reads
// at offset 0 of the first piece. For a device, it reads at the start sector. When RunWithin gives
// nothing back in time, the result is NoAnswer.
SourceAccess TrySourceRead() {
  using Outcome = SourceAccess::Outcome;
  // A sector size of zero or less falls back to 512 bytes.
  const uint64_t bps = g_BytesPerSector > 0 ? static_cast<uint64_t>(g_BytesPerSector) : 512;
  if (g_DiskImageSource) {
    const std::string first = FirstImagePiecePath();
    // The lambda captures path and sizes by copy, so a read that is still running after the wait
    // does not depend on this frame.
    const auto read =
        RunWithin<SourceAccess>("read at next:" + first, kDiskAnswerTime, [first, bps] {
          SourceAccess access;
          std::unique_ptr<RawDevice> piece =
              OpenFileDevice(first, DeviceAccess::Read, &access.error);
          if (!piece) {
            access.outcome = Outcome::NotOpened;
            return access;
          }
          std::vector<std::byte> bytes(bps);
          // errno is cleared first so that a failure which sets no errno reports 0, meaning the
          // cause is not known.
          errno = 0;
          if (piece->ReadAt(0, bytes) < 0) access = {Outcome::ReadFailed, errno};
          return access;
        });
    return read.value_or(SourceAccess{Outcome::NoAnswer});
  }
  const std::string path(CurrentDevicePath());
  // With no device path, the result is NotOpened with why None, which gives the bare
  // kCannotOpenSourceText.
  if (path.empty()) return {Outcome::NotOpened};
  // A negative start sector is read as sector 0.
  const int64_t sector = std::max<int64_t>(g_SourceStartSector, 0);
  const auto read = RunWithin<SourceAccess>(
      "read at next:" + path + ":" + std::to_string(sector) + ":" + std::to_string(bps),
      kDiskAnswerTime, [path, sector, bps] {
        SourceAccess access;
        access.sector = sector;
        std::unique_ptr<RawDevice> device = OpenDevice(path, DeviceAccess::Read, &access.why);
        if (!device) {
          access.outcome = Outcome::NotOpened;
          return access;
        }
        std::vector<std::byte> bytes(bps);
        errno = 0;
        // A sector whose byte offset would overflow 64 bits is reported as a failed read. At 512
        // bytes per sector, the limit is sector UINT64_MAX / 512.
        if (static_cast<uint64_t>(sector) > UINT64_MAX / bps ||
            device->ReadAt(static_cast<uint64_t>(sector) * bps, bytes) < 0) {
          access.outcome = Outcome::ReadFailed;
          access.error = errno;
        }
        return access;
      });
  // The sector is kept even when the read gives no answer, so the notice can name it.
  return read.value_or(SourceAccess{Outcome::NoAnswer, 0, DeviceOpenError::None, sector});
}

// Builds the first line from the outcome and adds a second line with the sector and the strerror
// cause when errno is known. The seconds in the NoAnswer text are kDiskAnswerTime truncated to
// whole seconds.
std::string SourceAccessText(const SourceAccess& access) {
  using Outcome = SourceAccess::Outcome;
  const std::string at = "sector " + std::to_string(access.sector);
  const std::string cause =
      access.error != 0 ? std::string(": ") + std::strerror(access.error) : "";
  switch (access.outcome) {
    case Outcome::Reads:
      return {};
    case Outcome::NotOpened:
      // why Unknown takes precedence over any errno: the name no longer resolves to a disk.
      if (access.why == DeviceOpenError::Unknown)
        return std::string(kCannotOpenSourceText) + "\nNo disk has that name now.";
      if (access.error != 0)
        return std::string(kCannotOpenSourceText) + "\nThe system refused to open it" + cause + ".";
      return std::string(kCannotOpenSourceText);
    case Outcome::ReadFailed:
      return std::string(kCannotReadSourceText) + "\nIt opened, but reading " + at + " failed" +
             cause + ".";
    case Outcome::NoAnswer:
      return std::string(kSourceNotAnsweringText) + "\nReading " + at +
             " did not come back within " +
             std::to_string(
                 std::chrono::duration_cast<std::chrono::seconds>(kDiskAnswerTime).count()) +
             " seconds: the storage behind it may have stopped responding.";
  }
  // Reached only for a value outside the enumerators.
  return {};
}

// For example, "Disk0" with a path that resolves to "/dev/sda" gives "Disk0 (/dev/sda)". When the
// path resolves to nothing or to itself, the name is used alone.
std::string RefusedSourceName(std::string_view nodeName, std::string_view devicePath) {
  std::string name(nodeName);
  const auto node = ResolveDevicePath(devicePath);
  if (node && *node != devicePath) name += " (" + *node + ")";
  return name;
}

// Only a count of 1 takes the singular; 3 gives "3 more disks not listed: ...".
std::string DisksLeftOutNodeText(size_t count) {
  return count == 1 ? "1 more disk not listed: detach another to list it"
                    : std::to_string(count) + " more disks not listed: detach others to list them";
}

// Without administrator rights, or with no names, the result is always kNeedsRightsText.
std::string RightsRefusalText(const std::vector<std::string>& refusedSources) {
  if (!RunsAsAdministrator() || refusedSources.empty()) return std::string(kNeedsRightsText);
  std::string names;
  for (size_t i = 0; i < refusedSources.size(); ++i) {
    // Joins the names as a list. For three names, i=1 adds ", " and i=2 adds " and ", which gives
    // "A, B and C". A single name has no separator.
    if (i > 0) names += i + 1 == refusedSources.size() ? " and " : ", ";
    names += refusedSources[i];
  }
  return "The system does not allow reading " + names +
         ", although the program runs with administrator rights.";
}

// Images and virtual disks are not checked here. Open errors other than Permission and Changed
// return empty, so the later read check reports them with their cause.
std::string SourceOpenProblem() {
  if (g_DiskImageSource || g_VirtualDiskMode) return {};
  const std::string_view path = CurrentDevicePath();
  if (path.empty()) return {};
  DeviceOpenError error = DeviceOpenError::None;
  // The device is opened only to test it; the opened device is not kept past this line.
  if (OpenDevice(path, DeviceAccess::Read, &error)) return {};
  if (error == DeviceOpenError::Permission)
    return RightsRefusalText({RefusedSourceName(g_SourceName, path)});
  if (error == DeviceOpenError::Changed) return std::string(kChosenDiskChangedText);
  return {};
}

// Accepts digits only after trimming, so "-1", "+5", "0x10" and "1 000" are refused, while " 2048
// " gives 2048.
std::optional<int64_t> ParseSectorNumber(std::string_view text) {
  text = Trimmed(text);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports an error for a value that does not fit in 64 bits. A value that fits but
  // exceeds kMaxSourceSector is refused as well.
  if (error != std::errc() || end != text.data() + text.size() ||
      value > static_cast<uint64_t>(kMaxSourceSector))
    return std::nullopt;
  return static_cast<int64_t>(value);
}

// at is the boot sector that was examined. value carries a different field for each fault: a
// sector size, a start sector, a cluster number or a file-system kind.
std::string GeometryFaultText(const GeometryDetection& d) {
  const std::string at = std::to_string(d.sector);
  const std::string value = std::to_string(d.value);
  switch (d.fault) {
    case GeometryFault::None:
      return {};
    case GeometryFault::FileSystemNotRead:
      return "The program reads the layout of FAT16, FAT32 and NTFS volumes only.";
    case GeometryFault::SectorSizeNotRead:
      return "The disk's sector size (" + value + ") is not one the program reads.";
    case GeometryFault::StartOutOfRange:
      return "The volume's start sector " + value + " lies beyond what the program can read.";
    case GeometryFault::NoBootSignature:
      // When there is no separate backup sector, only the examined sector is named.
      if (d.otherSector < 0 || d.otherSector == d.sector)
        return "There is no boot sector signature at sector " + at + ".";
      return "There is no boot sector signature at sector " + at +
             ", nor at its backup at sector " + std::to_string(d.otherSector) + ".";
    case GeometryFault::ClusterSizeNotPowerOfTwo:
      return "The sectors per cluster value " + value + " in the boot sector at sector " + at +
             " is not a power of two.";
    case GeometryFault::NoReservedSectors:
      return "The boot sector at sector " + at + " gives 0 reserved sectors.";
    case GeometryFault::NoFatSize:
      return "The boot sector at sector " + at + " gives a FAT size of 0 sectors.";
    case GeometryFault::SectorSizeDiffers:
      return "The sector size of the boot sector at sector " + at + " (" + value +
             ") is not the disk's (" + std::to_string(d.expected) + ").";
    case GeometryFault::NoFatMediaByte:
      return "The second FAT, at sector " + at + ", does not begin with a media byte.";
    case GeometryFault::PositionBeyondFields:
      return "The volume reaches sector " + value + ", beyond sector " +
             std::to_string(kMaxVolumeStartSector) + ", the last the program's volume fields hold.";
    case GeometryFault::FileRecordSizeImplausible:
      return "The FILE record size value " + value + " in the boot sector at sector " + at +
             " is not one the program reads.";
    case GeometryFault::NoMftRecord:
      return "The $MFT named by the boot sector at sector " + at + " (cluster " + value +
             ") holds no FILE record, and neither does its mirror.";
    case GeometryFault::OtherFileSystem:
      return "The boot sector at sector " + at + " is that of a " +
             std::string(FileSystemKindText(static_cast<FileSystemKind>(d.value))) +
             " volume, not of the file system chosen.";
    case GeometryFault::IndexRecordTooLarge:
      return "The index record size value " + value + " in the boot sector at sector " + at +
             " is too large.";
  }
  // Reached only for a value outside the enumerators.
  return {};
}

// Each check returns at its first failure, so the user sees one notice per Next, in the order of
// these checks.
SourceNextStep CheckSourceNext(const SourceRangeInput& range, SourceAccess (*tryRead)(),
                               GeometryDetection (*detect)()) {
  // Clearing the flag here means SourceListingOutdated reflects only this Next (together with its
  // other two checks).
  g_BadSectorChoice = 0;
  g_ChangedAtNext = false;
  // An empty name left by relisting gets its own notice instead of the generic selection prompt.
  if (g_SourceName.empty() && g_ListedAgainSinceChoice) return Refuse(kListedAgainText);
  // The group nodes name the choice while a group is chosen, so these checks ask the user to pick
  // a row under the group.
  if (g_SourceName.empty() || g_SourceName == kLogicalDrivesText)
    return Refuse(kSelectLogicalDriveText);
  if (g_SourceName == kPhysicalDisksText || g_SourceName == kVirtualDisksText)
    return Refuse(kSelectPhysicalDiskText);
  if (g_SourceName == kDiskImageText) return Refuse(kSelectDiskImageText);
  // The click that chose the source set how it is read; a name no click made reads nothing.
  if (ChosenSourceKind() == ChosenSource::None)
    return Refuse(StartsWithNoCase(g_SourceName, "Disk") ? kSelectPhysicalDiskText
                                                         : kSelectLogicalDriveText);
  // Null pointers fall back to the real checks. detect defaults to nullptr in the declaration, so
  // its default is supplied here.
  if (!tryRead) tryRead = TrySourceRead;
  if (!detect) detect = DetectVolumeGeometryWithReason;
  // Said before anything else: without the rights, or with another disk under the name, every
  // other answer would mislead.
  if (const std::string problem = SourceOpenProblem(); !problem.empty()) {
    // Records a changed disk so that the page lists the devices again.
    g_ChangedAtNext = problem == kChosenDiskChangedText;
    return Refuse(problem);
  }

  // Volume mode. The file system, the range and its limit are checked before any disk access, then
  // the first sector is read, then the boot sector.
  if (g_ScanState.partitionStyle == 0) {
    const FileSystemKind kind = g_FileSystemName;
    if (kind != FileSystemKind::Fat32 && kind != FileSystemKind::Fat16 &&
        kind != FileSystemKind::Ntfs)
      return Refuse(kSelectPartitionTypeText);
    // For example, start 2048 with end 2048 is refused.
    if (g_SourceEndSector <= g_SourceStartSector) return Refuse(kEndAfterStartText);
    if (g_SourceStartSector > kMaxVolumeStartSector) return Refuse(kVolumeBeyondLimitText);
    // A source that cannot be read would be scanned as zeros and show nothing found.
    if (const std::string problem = SourceAccessText(tryRead()); !problem.empty())
      return Refuse(problem);
    // A scan with the geometry of an earlier volume would read the wrong sectors.
    if (const GeometryDetection found = detect(); !found.Found())
      return Refuse(std::string(kCannotReadFileSystemText) + "\n" + GeometryFaultText(found));
    // The pass and mode are reset only once every check has passed.
    g_PartitionPass = 0;
    g_PartitionMode = 0;
    return SourceNextStep::Analysis;
  }

  // Range mode. The disk number and mode are set before the edits are checked, so they stay set
  // even when a later check refuses.
  g_PartitionPass = 0;
  ChangeSourceChoice([](SourceChoice& source) { source.diskNumber = 0; });
  g_PartitionMode = 1;
  // What the click put into the boxes, to tell a chosen volume from a number typed in.
  const int64_t chosenStart = g_SourceStartSector;
  const int64_t chosenEnd = g_SourceEndSector;
  // An image is copied sector by sector in 64 bits; the scans take volumes the geometry holds.
  const bool scan = g_ScanState.recoveryMode != kCreateDiskImage;
  auto start = ParseSectorNumber(range.start);
  // A start past the scan limit that matches the clicked volume is refused with the limit notice.
  // The same number typed in is reported as not valid.
  if (start && scan && *start > kMaxVolumeStartSector) {
    if (*start == chosenStart) return Refuse(kVolumeBeyondLimitText);
    start.reset();
  }
  if (!start) return Refuse(kStartNotValidText);
  // The start is stored before the end is parsed, so a later refusal leaves the new start in the
  // globals.
  ChangeSourceChoice([&start](SourceChoice& source) { source.startSector = *start; });
  auto end = ParseSectorNumber(range.end);
  // For example, a clicked disk whose end lies past the limit is searched up to
  // kMaxVolumeStartSector + 1.
  if (end && scan && *end > kMaxVolumeStartSector + 1) {
    // A disk or volume that reaches past the limit is searched up to it; a typed number that
    // does not fit is refused.
    if (*end == chosenEnd)
      end = kMaxVolumeStartSector + 1;
    else
      end.reset();
  }
  if (!end) return Refuse(kEndNotValidText);
  ChangeSourceChoice([&end](SourceChoice& source) { source.endSector = *end; });
  // This compares the stored, possibly clipped, values. For example, start 100 with end 100 is
  // refused.
  if (*end <= *start) return Refuse(kRangeEndAfterStartText);
  // Items 0 to 2 map through kRangeFileSystemKinds to FAT16, FAT32 and NTFS. UNKNOWN (3) is
  // accepted only in raw data recovery or when creating an image, and leaves the file system
  // unchanged. The value -1 and any other value also leave it unchanged.
  switch (range.fileSystem) {
    case 0:
    case 1:
    case 2:
      ChangeSourceChoice([&range](SourceChoice& source) {
        source.fileSystem = kRangeFileSystemKinds[range.fileSystem];
      });
      break;
    case 3:
      if (g_ScanState.recoveryMode != kRawDataRecovery && g_CreateImageMode != 1)
        return Refuse(kRangePartitionTypeText);
      break;
    default:
      break;
  }
  // The read runs after the start is stored, so tryRead reads at the range's new start.
  if (const std::string problem = SourceAccessText(tryRead()); !problem.empty())
    return Refuse(problem);
  g_PartitionPass = 0;
  return g_ScanState.recoveryMode == kCreateDiskImage ? SourceNextStep::Imaging
                                                      : SourceNextStep::PartitionSearch;
}
