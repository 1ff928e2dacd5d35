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

// Whether the sources were listed again (a disk changed under its name) since a click or an
// arrow key last chose a row: nothing is chosen then, whatever row the tree highlights.
extern bool g_ListedAgainSinceChoice;

// Clears g_RightsRefusalTold and g_ListedAgainSinceChoice (the chosen source's globals have
// ResetSourceGlobals).
void ResetSourceNames();
