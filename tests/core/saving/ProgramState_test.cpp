/*
 * Checks that ResetProgramState returns every global of the engine, storage, saving and prompts
 * layers to the value the program starts with. A table pairs each global's name with a change and
 * a check of its start value. The first test walks the table: reset, check the start value, change
 * it, check that the change took, then reset again. The second test scans those layers' headers
 * for `extern` declarations of `g_` names and requires each one to appear by name in the table, so
 * a newly declared global cannot go unchecked.
 */
#include "saving/ProgramState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>

#include "engine/records/ScanState.h"
#include "engine/scanlog/ScanLogGlobals.h"
#include "engine/scans/NtfsDeletedScan.h"
#include "engine/scans/NtfsSignatureScan.h"
#include "prompts/CopyGlobals.h"
#include "prompts/ReplacePrompt.h"
#include "saving/copywalk/SaveData.h"
#include "saving/extract/CopyCounters.h"
#include "saving/extract/FatFileCopy.h"
#include "saving/imaging/ImageGlobals.h"
#include "saving/settings/SavingSettings.h"
#include "storage/BadSectorPolicy.h"
#include "storage/SectorIo.h"
#include "storage/SourceGlobals.h"
#include "storage/VolumeGeometry.h"
#include "storage/ntfs/NtfsMftMap.h"
#include "storage/ntfs/NtfsWrittenLayout.h"
#include "storage/partitions/DiskPartitions.h"
#include "tests/core/TestPrompts.h"

namespace {

// One global of the engine's layers: how a run leaves it changed, and whether it is back as the
// program starts.
struct EngineGlobal {
  // Must match the declared name exactly for the header scan to count the global as listed;
  // entries for state kept behind functions use free text, which the scan never looks for.
  const char* name;
  // Must move the value off its start, or the first test stops at "was not changed" for this
  // entry.
  std::function<void()> change;
  // True only for the start value; the first test needs it false right after `change` and true
  // again after the reset.
  std::function<bool()> initial;
};

// Each entry is checked from a fresh reset, so the entries do not depend on their order or on each
// other.
const EngineGlobal kGlobals[] = {
    {"g_ScanState", [] { g_ScanState.totalSize = 7; }, [] { return g_ScanState.totalSize == 0; }},
    {"g_ScanState.unread",
     [] {
       // Both unread sets are changed so the start check, which needs both to be empty, fails if
       // the reset clears only one of them.
       g_ScanState.unread.records = 3;
       g_ScanState.searchUnread.sectors = 4;
     },
     [] { return !g_ScanState.unread.Any() && !g_ScanState.searchUnread.Any(); }},
    {"g_FormattedMode", [] { g_FormattedMode = 1; }, [] { return g_FormattedMode == 0; }},
    {"g_PartitionMode", [] { g_PartitionMode = 1; }, [] { return g_PartitionMode == 0; }},
    {"g_PartitionPass", [] { g_PartitionPass = 2; }, [] { return g_PartitionPass == 0; }},
    {"g_CreateImageMode", [] { g_CreateImageMode = 1; }, [] { return g_CreateImageMode == 0; }},
    {"g_LogLoaded", [] { g_LogLoaded = 1; }, [] { return g_LogLoaded == 0; }},
    {"g_NtfsDeletedScanCounts", [] { g_NtfsDeletedScanCounts.records = 9; },
     [] { return g_NtfsDeletedScanCounts.records == 0; }},
    {"g_NtfsSignatureScanCounts", [] { g_NtfsSignatureScanCounts.sectors = 9; },
     [] { return g_NtfsSignatureScanCounts.sectors == 0; }},
    {"g_LogPath", [] { g_LogPath = "/tmp/old.log"; }, [] { return g_LogPath.empty(); }},
    {"g_LogRecordOffset", [] { g_LogRecordOffset = 512; }, [] { return g_LogRecordOffset == 0; }},
    {"g_DiskPartitions", [] { g_DiskPartitions[1].count = 2; },
     [] { return g_DiskPartitions[1].count == 0; }},
    {"g_VolumeGeometry", [] { g_VolumeGeometry.SectorsPerCluster = 8; },
     [] { return g_VolumeGeometry.SectorsPerCluster == 0; }},
    {"g_DevicePaths", [] { SetDevicePath(0, "\\\\.\\C:"); },
     [] { return DevicePathAt(0) == DiskDevicePath(0); }},
    {"g_CurrentDevice", [] { g_CurrentDevice = 3; }, [] { return g_CurrentDevice == 0; }},
    {"g_BytesPerSector", [] { g_BytesPerSector = 4096; }, [] { return g_BytesPerSector == 512; }},
    {"g_SourceStartSector", [] { g_SourceStartSector = 63; },
     [] { return g_SourceStartSector == 0; }},
    {"g_SourceEndSector", [] { g_SourceEndSector = 99; }, [] { return g_SourceEndSector == 0; }},
    {"g_FileSystemName", [] { g_FileSystemName = FileSystemKind::Ntfs; },
     [] { return g_FileSystemName == FileSystemKind::None; }},
    {"g_VirtualDiskMode", [] { g_VirtualDiskMode = 1; }, [] { return g_VirtualDiskMode == 0; }},
    {"g_VirtualDiskType", [] { g_VirtualDiskType = VirtualDiskFormat::Qcow; },
     [] { return g_VirtualDiskType == VirtualDiskFormat::Vmdk; }},
    {"g_VirtualDiskPath", [] { g_VirtualDiskPath = "a.vdi"; },
     [] { return g_VirtualDiskPath.empty(); }},
    {"g_VirtualBoxFilePath", [] { g_VirtualBoxFilePath = "a.vbox"; },
     [] { return g_VirtualBoxFilePath.empty(); }},
    {"g_DiskImageSource", [] { g_DiskImageSource = 1; }, [] { return g_DiskImageSource == 0; }},
    {"g_ImageMultiFile", [] { g_ImageMultiFile = 1; }, [] { return g_ImageMultiFile == 0; }},
    {"g_SourceImageFolder", [] { g_SourceImageFolder = "/img"; },
     [] { return g_SourceImageFolder.empty(); }},
    {"g_BadSectorChoice", [] { g_BadSectorChoice = 3; }, [] { return g_BadSectorChoice == 0; }},
    {"g_SourceDriveLetter", [] { g_SourceDriveLetter = 'D'; },
     [] { return g_SourceDriveLetter == 0; }},
    {"g_SelectedDiskNumber", [] { g_SelectedDiskNumber = 2; },
     [] { return g_SelectedDiskNumber == 0; }},
    {"g_SelectedPartitionIndex", [] { g_SelectedPartitionIndex = 1; },
     [] { return g_SelectedPartitionIndex == 0; }},
    {"g_SourceDiskModel", [] { g_SourceDiskModel = "model"; },
     [] { return g_SourceDiskModel.empty(); }},
    {"g_SourceNodeText", [] { g_SourceNodeText = "node"; },
     [] { return g_SourceNodeText.empty(); }},
    {"g_SourceName", [] { g_SourceName = "Disk1"; }, [] { return g_SourceName.empty(); }},
    {"g_DiskImagePath", [] { g_DiskImagePath = "/img/DiskImage0.dmg"; },
     [] { return g_DiskImagePath.empty(); }},
    {"g_MftRuns", [] { g_MftRuns.starts.push_back(8); }, [] { return g_MftRuns.starts.empty(); }},
    {"g_MftSectorsPerRecord", [] { g_MftSectorsPerRecord = 2; },
     [] { return g_MftSectorsPerRecord == 0; }},
    {"g_NtfsWrittenClusterSizes",
     [] {
       // Any element makes the vector non-empty, which is all the start check looks at.
       g_NtfsWrittenClusterSizes.push_back({63, 8});
     },
     [] { return g_NtfsWrittenClusterSizes.empty(); }},
    {"g_FatCopySelector", [] { g_FatCopySelector = 1; }, [] { return g_FatCopySelector == 0; }},
    {"g_CopiedBytes", [] { g_CopiedBytes = 10; }, [] { return g_CopiedBytes == 0; }},
    {"g_CopiedFileCount", [] { g_CopiedFileCount = 1; }, [] { return g_CopiedFileCount == 0; }},
    {"g_CopyUnsupportedFileCount", [] { g_CopyUnsupportedFileCount = 1; },
     [] { return g_CopyUnsupportedFileCount == 0; }},
    {"g_CopyNoLayoutNoticed", [] { g_CopyNoLayoutNoticed = true; },
     [] { return !g_CopyNoLayoutNoticed; }},
    {"g_CopyEncryptedNoticed", [] { g_CopyEncryptedNoticed = true; },
     [] { return !g_CopyEncryptedNoticed; }},
    {"g_CopyClusterSizeNoticed", [] { g_CopyClusterSizeNoticed = true; },
     [] { return !g_CopyClusterSizeNoticed; }},
    {"g_ImageToDisk", [] { g_ImageToDisk = 1; }, [] { return g_ImageToDisk == 0; }},
    {"g_ImageTargetDisk", [] { g_ImageTargetDisk = 2; }, [] { return g_ImageTargetDisk == 0; }},
    {"g_ImagePath", [] { g_ImagePath = "/out/DiskImage.dmg"; }, [] { return g_ImagePath.empty(); }},
    {"g_ImageTargetLabel", [] { g_ImageTargetLabel = "Disk2 - x"; },
     [] { return g_ImageTargetLabel.empty(); }},
    {"g_ImageTargetMultiFile", [] { g_ImageTargetMultiFile = 1; },
     [] { return g_ImageTargetMultiFile == 0; }},
    {"g_DeletedFilter", [] { g_DeletedFilter = 1; }, [] { return g_DeletedFilter == 0; }},
    {"g_ExtensionFilter", [] { g_ExtensionFilter.push_back(u"jpg"); },
     [] { return g_ExtensionFilter.empty(); }},
    {"g_DateFilters", [] { g_DateFilters[0].fromYear = 2001; },
     [] { return g_DateFilters[0].fromYear == 0; }},
    {"g_DateComboIndices", [] { g_DateComboIndices[0][0] = 4; },
     [] { return g_DateComboIndices[0][0] == 0; }},
    {"g_SelectionMode", [] { g_SelectionMode = 2; }, [] { return g_SelectionMode == 0; }},
    {"g_CopyStartTime", [] { g_CopyStartTime = 1700000000; }, [] { return g_CopyStartTime == 0; }},
    {"g_ReplaceChoice", [] { g_ReplaceChoice = kReplaceSkipAll; },
     [] { return g_ReplaceChoice == 0; }},
    {"g_CopySkipOnce", [] { g_CopySkipOnce = 1; }, [] { return g_CopySkipOnce == 0; }},
    {"g_CopySkipAll", [] { g_CopySkipAll = 1; }, [] { return g_CopySkipAll == 0; }},
    {"g_CopyAbort", [] { g_CopyAbort = 1; }, [] { return g_CopyAbort == 0; }},
    // State the sector path keeps behind functions.
    {"zero-filled sector count",
     [] {
       // The buffer's contents are never examined; only the count the sector path keeps is.
       std::byte b[512];
       // Filling one sector raises `ZeroFilledSectorCount` above zero, the value the reset must
       // clear.
       ZeroFillSectors(b, 1);
     },
     [] { return ZeroFilledSectorCount() == 0; }},
    {"refused disk", [] { RefuseChangedDisk("\\\\.\\PhysicalDrive5"); },
     [] { return !ChosenDiskRefused(); }},
};

// For each entry: reset, confirm the start value, change it, confirm the change, reset again, and
// confirm the start value once more.
TEST(ProgramState, ResetBringsEveryEngineGlobalBackToTheStart) {
  // Prompts go to the recording set for the whole loop; the installer's scope ends with the test.
  test_support::RecordingPrompts prompts;
  test_support::ScopedPrompts installed(prompts);
  for (const EngineGlobal& g : kGlobals) {
    // Resetting first means a global left changed by an earlier test or entry does not count
    // against this one; the ASSERT stops the test at the first such global.
    ResetProgramState();
    ASSERT_TRUE(g.initial()) << g.name << " is not as the program starts";
    g.change();
    // Without this check, a change that missed the value `initial` reads would let the final check
    // pass without proving anything.
    ASSERT_FALSE(g.initial()) << g.name << " was not changed";
    ResetProgramState();
    EXPECT_TRUE(g.initial()) << g.name << " survives ResetProgramState";
  }
}

// A global declared for the engine's layers later than the reset was written is caught here
// rather than left holding the last run's value in the next test or page.
TEST(ProgramState, EveryGlobalTheEngineLayersDeclareIsInTheTable) {
  // Matches a line that starts with `extern` and reaches a `g_` name before any `;` or `(`, so
  // function declarations never match. For example, `extern int g_CopyAbort;` captures
  // `g_CopyAbort`.
  const std::regex declared(R"(^\s*extern\b[^;(]*\b(g_\w+))");
  std::set<std::string> found;
  for (const char* layer : {"engine", "storage", "saving", "prompts"}) {
    // `MERROWIND_SOURCE_DIR` is the source root given at build time; each layer's folder is walked
    // with all its subfolders.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(MERROWIND_SOURCE_DIR) / layer)) {
      // Only headers are read; a global declared `extern` only in a `.cpp` file is not looked for.
      if (entry.path().extension() != ".h") continue;
      std::ifstream in(entry.path());
      std::smatch m;
      for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, m, declared)) found.insert(m[1]);
    }
  }
  // An empty set would mean the scan read nothing, for example because the source root is wrong,
  // and the check below would then pass for nothing.
  ASSERT_FALSE(found.empty());
  std::set<std::string> listed;
  for (const EngineGlobal& g : kGlobals) listed.insert(g.name);
  // Every declared name must be in the table; table names the scan did not find, such as the
  // free-text entries, are allowed.
  for (const std::string& name : found) EXPECT_TRUE(listed.count(name)) << name;
}

}  // namespace
