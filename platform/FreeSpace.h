// How much room the file system holding a path has, as the user running the program sees it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct VolumeSpace {
  uint64_t capacityBytes = 0;
  // The bytes the user may still write: without the blocks a file system keeps for root, which
  // the user's files can never fill.
  uint64_t freeBytes = 0;
};

// Nothing when the path cannot be asked about (it does not exist, or the system refuses).
std::optional<VolumeSpace> QueryVolumeSpace(const std::string& path);
