// The disk-imaging page without a window: which disks may receive the image, how a target is
// shown, the path Browse proposes, and what Next checks before the image is made.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RawDevice.h"
#include "storage/SourceStorage.h"

inline constexpr std::string_view kChooseTargetDiskText = "Please choose target disk.";
inline constexpr std::string_view kTargetPathMissingText =
    "Target path does not exist. Please choose correct path.";
inline constexpr std::string_view kNotEnoughSpaceQuestion =
    "Destination does not contain adequate space. Do you want to continue.";
inline constexpr std::string_view kImageNameRefusedText =
    "Target image must be an existing folder or a file name ending in .dmg. Please choose correct "
    "path.";

struct TargetDisk {
  int number = 0;     // N of "DiskN", the index of its device name
  std::string name;   // "DiskN"
  std::string model;
  uint64_t sizeBytes = 0;
  std::string node;  // the system's device node ("/dev/sdb"), or the file standing in for it
  // The disk as listed: the image is written only while its name still names that disk.
  std::optional<DeviceIdentity> identity;
};

// Whether disk N is busy (mounted, or open by another program): it is never offered.
using DiskInUseFn = std::function<bool(int number)>;
// A disk is in use when the system refuses it an exclusive open. The open is read-only: a disk
// opened for writing is rescanned by the system when it is closed, and nothing is written here.
bool DiskOpenElsewhere(int number);

struct TargetDiskList {
  bool storeRead = false;  // false: the geometry store could not be written (the user was told)
  std::vector<TargetDisk> disks;
};

// Rewrites the geometry store, then lists the physical disks in number order but disk images,
// disks in use, the source itself (by the identity held since it was chosen) and every disk the
// judgement of write targets finds on the source (JudgeTargetDisk): its own disk, a partition node
// of it, a loop device over its image, over its disk, over a partition of it at any offset, or
// over a file stored in it. A disk that cannot be told apart from the source, or that is
// read-only, is listed with that said: Next refuses it with the reason.
TargetDiskList ImagingTargetDisks(const DiskInUseFn& inUse);

// Why Next refuses target, judged again now: it lies on the source, it cannot be told apart from
// it (each with the reason below the first line), or it is read-only; nothing when it may be
// written.
std::optional<std::string> TargetDiskRefusal(const TargetDisk& target);

// Why Next refuses to write the image file imagePath: its folder lies on the source or cannot be
// told apart from it, with the reason below; nothing when it may be written.
std::optional<std::string> ImageFolderRefusal(std::string_view imagePath);

// Whether the target's device name still names the disk that was listed, so that a question
// about it names the disk that is there.
bool TargetStillListed(const TargetDisk& target);

// Sets the imaging globals for target (g_ImageToDisk, g_ImageTargetDisk, g_ImageTargetLabel) and
// holds its device name to the disk listed, so that a disk that took the name since is never
// written.
void ChooseImagingTarget(const TargetDisk& target);

// Lets go of the hold on the target last chosen, so that a disk that took its name can be listed.
void ForgetImagingTarget();

// "%.1f" followed by " TB", " GB", " MB" (from 2^40, 2^30, 2^20 bytes) or " KB"; "0" for none.
std::string TargetDiskSizeText(uint64_t bytes);

// "All data will be lost in Target Disk -", the target's name and model, its size and device
// node (two disks of one model are told apart by them), and the question.
std::string DataLossQuestion(const TargetDisk& target);
// The question asked before an image into imagePath replaces the first piece already there (the
// one-file image is that piece too); nothing when there is none.
std::optional<std::string> ImageReplaceQuestion(std::string_view imagePath);
// The target's label while the image is written: name, " - ", model.
std::string TargetDiskLabel(const TargetDisk& target);

// Browse: the chosen folder, a separator unless it ends in one, and "DiskImage.dmg" (the name
// whose pieces the "Disk Image" source opens).
std::string BrowsedImagePath(std::string_view folder);

// The image file Next writes for the typed Target Image: BrowsedImagePath of it when it names an
// existing folder, the path itself when it ends in ".dmg" (any case), else nothing: a name the
// pieces would take without ".dmg" is no image the program could read back.
std::optional<std::string> ImageFileOfTarget(std::string_view typed);

// The folder Next requires to exist for an image path: the path up to its last separator when it
// names a ".dmg" file (any case, as ImageFileOfTarget takes it), else the path itself.
std::string ImageFolderOf(std::string_view path);

// Free bytes where path's folder lies; 0 when that cannot be told.
uint64_t FreeBytesAt(std::string_view path);

// The source's size in bytes.
uint64_t ImagingSourceBytes(int64_t startSector, int64_t endSector, int32_t bytesPerSector);
