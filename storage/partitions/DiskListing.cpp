/*
 * Lists each disk on a bounded worker. ListDisks starts one BoundedWork per disk, keyed by its
 * name, resolved path, sector size and length, and then collects each answer in the disks' order,
 * with nothing for a disk that did not answer in time. ReadDisk takes the identity, opens the
 * device for reading and walks its table through a reader that turns every failed or short read
 * into zeros.
 */
#include "storage/partitions/DiskListing.h"

#include <algorithm>

#include "platform/BoundedWork.h"
#include "platform/DeviceNamespace.h"

namespace {

// Runs on the disk's own thread: takes only its copy of what it lists.
ListedDisk ReadDisk(const DiskToList& disk) {
  ListedDisk out;
  out.listed = ListDevice(disk.deviceName);
  // Without a sector size no sector can be addressed, and sizeBytes / bps below would divide by
  // zero, so only the identity is listed.
  if (disk.bytesPerSector == 0) return out;
  DeviceOpenError error = DeviceOpenError::None;
  std::unique_ptr<RawDevice> device = OpenDevice(disk.deviceName, DeviceAccess::Read, &error);
  if (!device) {
    out.refusedForRights = error == DeviceOpenError::Permission;
    return out;
  }
  const uint64_t bps = disk.bytesPerSector;
  const PartitionSectorReader read = [&device, bps](uint64_t sector, std::span<std::byte> buffer) {
    // The byte offset is computed only when sector * bps cannot overflow; an overflowing sector
    // counts as a failed read. A short read keeps what arrived and zeroes the rest: 200 of 512
    // bytes leaves 312 zeros.
    const int64_t got = sector <= UINT64_MAX / bps ? device->ReadAt(sector * bps, buffer) : -1;
    const size_t kept = got > 0 ? std::min(buffer.size(), static_cast<size_t>(got)) : 0;
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(kept), buffer.end(), std::byte{0});
  };
  // A sizeBytes of 0 gives deviceSectors 0, which the walk takes as no known end.
  out.partitions = WalkPartitions(read, bps, 0, disk.sizeBytes / bps, true);
  return out;
}

}  // namespace

std::vector<std::optional<ListedDisk>> ListDisks(const std::vector<DiskToList>& disks,
                                                 std::chrono::milliseconds within) {
  std::vector<BoundedWork<ListedDisk>> reads;
  for (const DiskToList& disk : disks) {
    // The same disk as listed before, while that read still hangs, is not read twice.
    const std::string key =
        "list disk:" + disk.deviceName + ":" + ResolveDevicePath(disk.deviceName).value_or("") +
        ":" + std::to_string(disk.bytesPerSector) + ":" + std::to_string(disk.sizeBytes);
    reads.push_back(BoundedWork<ListedDisk>::Start(key, within, [disk] { return ReadDisk(disk); }));
  }
  std::vector<std::optional<ListedDisk>> answers;
  for (const BoundedWork<ListedDisk>& read : reads) answers.push_back(read.Answer());
  return answers;
}
