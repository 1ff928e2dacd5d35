// What Next on the source page checks before the next page runs, in the order the user hears
// about it, and which page then runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DeviceNamespace.h"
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
inline constexpr std::string_view kCannotReadSourceText = "Unable to read the selected disk.";
inline constexpr std::string_view kSourceNotAnsweringText = "The selected disk does not answer.";
// Where a disk or volume is refused for lack of rights: said once when the disks are listed, and
// at Next on such a disk.
inline constexpr std::string_view kNeedsRightsText =
    "Reading disks needs administrator rights. Start the program again with them, for example "
    "with \"sudo merrowind\". Disk images need none.";
// The node under a disk whose partitions could not be read for lack of rights.
inline constexpr std::string_view kNeedsRightsNodeText = "Needs administrator rights to be read";
// The same where the program has the rights and the system refuses all the same.
inline constexpr std::string_view kNotAllowedNodeText = "The system does not allow reading it";
// The node under a disk whose partitions did not come back in time when the disks were listed
// (storage/partitions/DiskListing.h).
inline constexpr std::string_view kNotAnsweringNodeText =
    "Not answering: its storage does not respond";
// The node after the physical disks when more disks are attached than the ten that are listed:
// how many are left out, and that detaching others brings them in.
std::string DisksLeftOutNodeText(size_t count);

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

// What Next finds when it reads the first sector of the source the globals name (the volume's or
// the range's first sector of the device behind g_DevicePaths[g_CurrentDevice], or the start of a
// disk image's first piece): it reads, it could not be opened, it opened but the read failed, or
// the read did not come back within kDiskAnswerTime (storage that stopped answering). The read
// runs on a thread of its own, so the page never waits longer.
struct SourceAccess {
  enum class Outcome { Reads, NotOpened, ReadFailed, NoAnswer };
  Outcome outcome = Outcome::Reads;
  int error = 0;                                // errno of a failed open or read; 0 when not known
  DeviceOpenError why = DeviceOpenError::None;  // why a device did not open
  int64_t sector = 0;                           // the sector read
};
SourceAccess TrySourceRead();
// The notice for what Next found, kCannotOpenSourceText or another sentence with the cause on the
// line below it; empty when the source reads.
std::string SourceAccessText(const SourceAccess& access);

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
// the scan. Each refusal shows its notice through Prompts(). tryRead and detect are the checks
// of the device and of the volume's boot sector (TrySourceRead and
// DetectVolumeGeometryWithReason unless a test gives others); a boot sector that cannot be read is
// told as kCannotReadFileSystemText with its cause on the next line.
SourceNextStep CheckSourceNext(const SourceRangeInput& range,
                               SourceAccess (*tryRead)() = TrySourceRead,
                               GeometryDetection (*detect)() = nullptr);
