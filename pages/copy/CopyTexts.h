// The words and numbers of the target-path dialog, the size evaluation and the copy page, and the
// checks the path dialog makes before a copy starts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "storage/SourceStorage.h"

inline constexpr std::string_view kPathDialogTitle = " Data Recovery Path Selection";
inline constexpr std::string_view kPathNote =
    "Note : Please choose different data recovery path for recovery.  ";
inline constexpr std::string_view kSelectPathCaption = "Select Data Recovery Path ";
inline constexpr std::string_view kSelectPathMessage = "Please select Data Recovery path.";
inline constexpr std::string_view kNothingSelected = "You have not selected any file/folder.";
inline constexpr std::string_view kSameDriveQuestion =
    "The target folder is on the drive being recovered. Saving there may overwrite the data you "
    "are recovering. Do you want to continue?";

inline constexpr std::string_view kSizeDialogTitle = " Evaluating Volume Size";
inline constexpr std::string_view kSizeChecking = "Checking data volume selected...";
inline constexpr std::string_view kSizeFilesCaption = "Total Files      :-";
inline constexpr std::string_view kSizeBytesCaption = "Data Size       :-";
inline constexpr std::string_view kTerminateQuestion = "Do you want to terminate this process.";

inline constexpr std::string_view kCopyHint =
    "(Selecting Hide Details will speedup data recovery speed...)";
inline constexpr std::string_view kTimeElapsedCaption = "Time Elapsed     :- ";
inline constexpr std::string_view kTimeLeftCaption = "Recovery Time Left  :-";
inline constexpr std::string_view kDataSizeCaption = "Data Size           :- ";
inline constexpr std::string_view kDataCopiedCaption = "Data Copied       :- ";
inline constexpr std::string_view kLastNameCaption = "Last Data Name :- ";
inline constexpr std::string_view kFolderNameCaption = "Folder Name      :- ";
inline constexpr std::string_view kCurrentBarCaption = "Current Data Copied :-";
inline constexpr std::string_view kOverallBarCaption = "Overall Data Copied :-";
inline constexpr std::string_view kStopCopyQuestion =
    "Do you want to stop this process. This may give you incomplete data.";
inline constexpr std::string_view kZeroTime = "00:00:00";

// A byte count as the copy page shows it: "%.3f MB size in" up to 2^30 bytes, "%.3f GB size in"
// up to 2^40, "%.3f TB size in" above.
std::string CopySizeText(uint64_t bytes);

// Seconds as "3 Min 7 Sec".
std::string CopyTimeText(int64_t seconds);

// The free-space question for an evaluated total ("%.3f MB" up to 2^30 bytes, "%.3f GB" up to
// 2^40, "%.3f TB" above).
std::string FreeSpaceQuestion(uint64_t bytes);

// What the copy page's two time fields show, or nothing to keep them as they are.
struct CopyTimes {
  std::string elapsed;
  std::string left;
};
// elapsed: seconds of copying (pauses taken out). With 0 or less both read "00:00:00"; with no
// measurable rate yet nothing changes. A copy past its evaluated total has no time left.
std::optional<CopyTimes> CopyTimeTexts(int64_t elapsed, uint64_t copied, uint64_t total);

// The bytes the user may still write on the file system holding path (root's reserve left out),
// 0 when it cannot be asked.
uint64_t GetDiskFreeBytes(const std::string& path);
// The same for the volume a folder lies on, or will lie on when it is made: its nearest
// existing parent's.
uint64_t FreeBytesForFolder(const std::string& folder);

// A volume's serial number from its boot sector, with the kind that keeps it (1 NTFS, 2 FAT):
// NTFS keeps 8 bytes at 72, FAT32 4 bytes at 67 and FAT12/16 4 bytes at 39, each behind the
// extended boot signature 0x28 or 0x29 on FAT. Nothing for a sector without one, or a serial of 0.
using VolumeSerial = std::pair<int, uint64_t>;
std::optional<VolumeSerial> VolumeSerialOf(std::span<const std::byte> sector);

// The serial of the chosen volume, read at its first sector through the chosen source without
// asking anything; nothing when it cannot be read or has none.
std::optional<VolumeSerial> ChosenVolumeSerial();

// Whether a folder lies on the source being recovered, source being where the chosen source's
// bytes lie as held since the choice (storage/SourceStorage.h): on any device that shows some of
// the same bytes of a disk or file (the source disk's partition, a loop device over the source
// image or over its disk at an offset, a partition node, a device-mapper map); or, where the
// ranges of either side are not known, on a volume with the source volume's serial number. A FUSE
// file system whose mount names no device counts as the device or file its driver serves. A
// folder not made yet counts where its nearest existing parent lies.
bool TargetOnSourceDrive(const std::string& targetPath, const SourceStorage& source,
                         const std::optional<VolumeSerial>& sourceSerial);

// The same for the device or image file at sourceOsPath as it is now, whose chosen volume starts
// sourceVolumeOffset bytes in; the source's own block device and its partitions count too.
bool TargetOnSourceDrive(const std::string& targetPath, const std::string& sourceOsPath,
                         uint64_t sourceVolumeOffset = 0);
