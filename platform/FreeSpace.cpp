/*
 * Asks statvfs about the path and converts its block counts to bytes by multiplying them by the
 * fragment size.
 */
#include "platform/FreeSpace.h"

#include <sys/statvfs.h>

std::optional<VolumeSpace> QueryVolumeSpace(const std::string& path) {
  struct statvfs s {};
  if (path.empty() || ::statvfs(path.c_str(), &s) != 0) return std::nullopt;
  VolumeSpace space;
  space.capacityBytes = static_cast<uint64_t>(s.f_blocks) * s.f_frsize;
  space.freeBytes = static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
  return space;
}
