// What Next on the source page checks before the next page runs, in the order the user hears
// about it, and which page then runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/VolumeGeometry.h"

inline constexpr std::string_view kSelectLogicalDriveText = "Please select Logical Drive.";
// Next with nothing chosen after the sources were listed again (g_ListedAgainSinceChoice): the
// row the tree still highlights marks the place, not a choice.
inline constexpr std::string_view kListedAgainText =
    "The disks and drives were listed again, and nothing is chosen now. Please select the disk, "
    "partition or drive to recover from.";
inline constexpr std::string_view kSelectPhysicalDiskText = "Please select Physical Disk.";
inline constexpr std::string_view kSelectDiskImageText = "Please select Disk Image.";
inline constexpr std::string_view kSelectPartitionTypeText = "Select partition type";
inline constexpr std::string_view kEndAfterStartText =
    "End lSectorNoRead should be bigger than Start lSectorNoRead";
inline constexpr std::string_view kStartNotValidText = "Start lSectorNoRead is not valid.";
inline constexpr std::string_view kEndNotValidText = "End lSectorNoRead is not valid.";
inline constexpr std::string_view kRangeEndAfterStartText =
    "End lSectorNoRead should be bigger than start lSectorNoRead.";
inline constexpr std::string_view kRangePartitionTypeText = "Select partition type.";
inline constexpr std::string_view kCannotOpenSourceText = "Unable to open the selected disk.";
// Where a disk or volume is refused for lack of rights: said once when the disks are listed, and
// at Next on such a disk.
inline constexpr std::string_view kNeedsRightsText =
    "Reading disks needs administrator rights. Start the program again with them, for example "
    "with \"sudo merrowind\". Disk images need none.";
// The node under a disk whose partitions could not be read for lack of rights.
inline constexpr std::string_view kNeedsRightsNodeText = "Needs administrator rights to be read";
// The same where the program has the rights and the system refuses all the same.
inline constexpr std::string_view kNotAllowedNodeText = "The system does not allow reading it";

// What the user is told about the sources the system refused to open (each named as "Disk0
// (/dev/sda)" or by its drive node text): without administrator rights, kNeedsRightsText; with
// them, that the system does not allow reading them, without advice the user cannot follow.
std::string RightsRefusalText(const std::vector<std::string>& refusedSources);
// A source's name for that text: its node name and, where it differs, the system's device.
std::string RefusedSourceName(std::string_view nodeName, std::string_view devicePath);
inline constexpr std::string_view kCannotReadFileSystemText =
    "Unable to read the file system of the selected partition.";
// Why the volume's boot sector could not be read, in a sentence for the line that follows
// kCannotReadFileSystemText: without it, the user would try the same partition again.
std::string GeometryFaultText(const GeometryDetection& detection);

// The items of the file-system combo of the range modes, by index.
inline constexpr std::string_view kRangeFileSystems[4] = {"FAT16", "FAT32", "NTFS", "UNKNOWN"};

// What the page runs after Next.
enum class SourceNextStep {
  Refused,          // a notice was shown; the page stays
  Analysis,         // deleted or formatted data: the analysis page
  PartitionSearch,  // partition data: the analysis page, then the found file systems
  Imaging,          // create disk image: the disk-imaging page
};

struct SourceRangeInput {
  std::string start;    // the start edit's text
  std::string end;      // the end edit's text
  int fileSystem = -1;  // the combo's selection, -1 for none
};

// Whether the source the globals name can be opened for reading: the first piece of a disk
// image, or the device behind g_DevicePaths[g_CurrentDevice].
bool SourceCanBeOpened();

// The notice for a device source that is refused for lack of rights or because its name now
// names another device than the one chosen; empty otherwise (a disk image, a device that opens,
// or one that fails for another reason).
std::string SourceOpenProblem();

// True when the last Next was refused because the chosen disk has changed, or a scan, copy or
// image since the choice met another disk under its name: the listing shows disks and drives as
// they were, so the page lists the machine's devices and drives again for the user to choose
// the disk as it is now.
bool SourceListingOutdated();

// A decimal sector number as the range edits hold it: digits only (blanks around them allowed),
// at most kMaxSourceSector. The scan modes take only sectors the volume geometry can hold (see
// kMaxVolumeStartSector); imaging takes any.
std::optional<int64_t> ParseSectorNumber(std::string_view text);

// Next: resets the bad-sector choice, checks the choice and, when it passes, sets the globals of
// the scan. Each refusal shows its notice through Prompts(). canOpen and detect are the checks
// of the device and of the volume's boot sector (SourceCanBeOpened and
// DetectVolumeGeometryWithReason unless a test gives others); a boot sector that cannot be read is
// told as kCannotReadFileSystemText with its cause on the next line.
SourceNextStep CheckSourceNext(const SourceRangeInput& range, bool (*canOpen)() = SourceCanBeOpened,
                               GeometryDetection (*detect)() = nullptr);
