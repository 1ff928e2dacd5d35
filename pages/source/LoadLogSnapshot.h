// What loading a scan log changes on the way to its pages, kept so that the source page finds its
// own choice again when those pages return: the source the tree selected (a SourceChoice: device
// path, range, sector size, file system, the click's disk, partition and node text), the volume
// geometry, and the mode, style, flags and title the log set. Without it, Next after a loaded
// log would scan the log's volume while the tree still shows another one selected.
#pragma once

#include <cstdint>
#include <string>

#include "storage/SourceChoice.h"
#include "storage/VolumeGeometry.h"

struct SourceSnapshot {
  SourceChoice source;  // the choice the tree made, put back as it was
  VolumeGeometry geometry{};
  int32_t recoveryMode = 0;
  int32_t partitionStyle = 0;
  int32_t formattedMode = 0;
  int32_t partitionMode = 0;
  int32_t partitionPass = 0;
  std::string appTitle;
};

SourceSnapshot TakeSourceSnapshot();
void RestoreSourceSnapshot(const SourceSnapshot& snapshot);

// The title while a loaded log's pages run: the program's title and the suffix of the log's mode.
std::string LoadedLogTitle(int32_t recoveryMode);
