// Where the bytes of a source lie, taken when the source is listed and kept with the choice, so
// that every write the program makes can be refused where it would land on the source, whatever
// name the source's bytes are reached through now: the disk itself, a partition node, a loop
// device over its image or over the disk at an offset, a map over it, a mount of one of those.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DeviceBacking.h"
#include "platform/RawDevice.h"

struct SourceStorage {
  std::string node;                   // the system path the source was found at, when listed
  std::vector<BackingRange> backing;  // the bytes it shows: runs of disks and files
  std::vector<BackingRange> holders;  // the devices holding the files among those runs
};

// A device as the listing saw it: what it is and where its bytes lie, taken together.
struct ListedDevice {
  std::optional<DeviceIdentity> identity;
  SourceStorage storage;
};
ListedDevice ListDevice(std::string_view deviceName);

// The storage of the program's disk image in folder: its pieces (DiskImage0.dmg, ...).
SourceStorage ImageStorage(const std::string& folder);

// The one "same bytes" guard of every write target: whether writing the bytes of target would
// touch the source's. A whole device written raw (a disk-to-disk image) also destroys every file
// on it, so there the devices holding the source's files count too; a file written into a folder
// takes only free space of its file system, where the source's own bytes do not lie.
bool WritesOntoSource(const std::vector<BackingRange>& target, const SourceStorage& source,
                      bool rawDevice);
