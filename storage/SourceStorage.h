// Where the bytes of a source lie, taken when the source is listed and kept with the choice, and
// the one judgement of every place the program writes to: whether writing there lands on the
// source (apart, on the source, or unknown, with the reason), whatever name the source's bytes are
// reached through now: the disk itself, a partition node, a loop device over its image or over a
// file stored in it, a map over it, a mount of one of those, a FUSE driver serving it, an overlay
// or bind mount on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/DeviceBacking.h"
#include "platform/RawDevice.h"

struct SourceStorage {
  std::string node;    // the system path the source was found at, when listed
  StorageTrace trace;  // its bytes (runs of disks and files) and the file systems holding its files
};

// A device as the listing saw it: what it is and where its bytes lie, taken together.
struct ListedDevice {
  std::optional<DeviceIdentity> identity;
  SourceStorage storage;
};
ListedDevice ListDevice(std::string_view deviceName);

// The storage of the program's disk image in folder: its pieces (DiskImage0.dmg, ...).
SourceStorage ImageStorage(const std::string& folder);

enum class TargetPlace {
  Apart,     // its storage was followed to the bottom and meets none of the source's
  OnSource,  // writing there writes bytes of the source, or free space where its deleted files lie
  Unknown,   // some of its storage, or of the source's, could not be followed
};

struct TargetJudgement {
  TargetPlace place = TargetPlace::Unknown;
  std::string reason;  // a sentence for the user; empty when apart
};

// Files written into folder (the copy's target folder, the image folder): they take free space of
// the file systems it lies on, so a file system that is (or holds, or serves) the source's bytes
// is the source; one that only holds a file the source is read from (its image) is not, since
// free space is none of that file's.
TargetJudgement JudgeTargetFolder(const std::string& folder, const SourceStorage& source);

// The device deviceName names (a disk-to-disk image's target), written raw and whole: this also
// destroys every file on it, so a device holding a file the source is read from is the source too.
TargetJudgement JudgeTargetDisk(std::string_view deviceName, const SourceStorage& source);

// Whether the system holds the device deviceName names read-only: nothing written to it would
// land.
bool TargetDiskReadOnly(std::string_view deviceName);
