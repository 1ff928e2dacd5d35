// What the source listing reads of the physical disks: each disk's identity, where its bytes lie,
// whether the system lets it be read, and its partition table. Every disk is read on a thread of
// its own and the listing waits for all of them together for a bounded time, so that a disk nobody
// chose (a loop device over another user's image on storage that stopped answering) never holds
// up the page: a disk that has not answered by then is listed as not answering, and its read goes
// on apart (platform/BoundedWork.h). A disk whose read from an earlier listing still hangs is
// listed as not answering at once.
//
// The tables are read through the device itself, asking nothing: a sector that cannot be read
// counts as zeros, as the walk takes it. The bad-sector question comes when the user clicks the
// disk, whose table is then read again through the read path.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/SourceStorage.h"
#include "storage/partitions/PartitionEnum.h"

// How long a listing waits for its disks to answer.
inline constexpr std::chrono::milliseconds kDiskAnswerTime{2000};

struct DiskToList {
  std::string deviceName;  // "\\.\PhysicalDriveN"
  uint32_t bytesPerSector = 512;
  uint64_t sizeBytes = 0;  // 0 when not known: the walk reads what the table names
};

struct ListedDisk {
  ListedDevice listed;            // the identity and storage, taken as the disk was read
  bool refusedForRights = false;  // the system refused to open it (EACCES, EPERM)
  WalkedPartitions partitions;    // nothing listed when it could not be opened
};

// The disks' answers, in their order; nothing for a disk that did not answer within `within`.
std::vector<std::optional<ListedDisk>> ListDisks(
    const std::vector<DiskToList>& disks, std::chrono::milliseconds within = kDiskAnswerTime);
