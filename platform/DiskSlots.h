// The program's ten disk slots (PhysicalDrive0 to 9, shown as Disk0 to Disk9). A disk keeps the
// slot it was given when it was first listed for as long as it stays attached and the program
// runs, so that attaching or detaching any other disk never renames it under the user's eyes.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/LinuxDisks.h"

inline constexpr size_t kDiskSlotCount = 10;

class DiskSlots {
 public:
  // Takes the disks found now (in FindWholeDisks's order) and returns the node name in each slot,
  // empty for a free one. A disk no longer found frees its slot. The ten slots go to the disks of
  // the best ranks; within a rank a disk that holds a slot keeps it before a newcomer gets one.
  // A newcomer takes the lowest free slot. A disk pushed out by disks of a better rank loses its
  // slot.
  std::array<std::string, kDiskSlotCount> Assign(const std::vector<WholeDisk>& found);

  void Clear() { m_Held = {}; }

 private:
  struct Held {
    std::string name;
    std::string medium;
  };
  std::array<std::optional<Held>, kDiskSlotCount> m_Held;
};
