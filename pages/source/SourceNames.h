// The texts of the source tree's group nodes, which also name the choice while a group is chosen
// (g_SourceName, storage/SourceGlobals.h), and what the page remembers between its visits.
#pragma once

#include <string_view>

inline constexpr std::string_view kThisPcText = "This PC";
inline constexpr std::string_view kPhysicalDisksText = "Physical Disks";
inline constexpr std::string_view kLogicalDrivesText = "Logical Drives";
inline constexpr std::string_view kDiskImageText = "Disk Image";
inline constexpr std::string_view kVirtualDisksText = "Virtual Disks";

// Whether this run has said that the system refuses to let the program, which has the rights,
// read a disk; said once in a run.
extern bool g_RightsRefusalTold;

// Clears g_RightsRefusalTold (the chosen source's globals have ResetSourceGlobals).
void ResetSourceNames();
