// A loaded log's header overwrites the source choice; the snapshot taken before gives the source
// page its own choice back.
#include <gtest/gtest.h>

#include "engine/records/ScanState.h"
#include "engine/scanlog/ScanLogHeader.h"
#include "pages/source/LoadLogSnapshot.h"
#include "saving/ProgramState.h"
#include "storage/SourceGlobals.h"
#include "widgets/AppGlobals.h"
#include "widgets/LookGlobals.h"

namespace {

TEST(LoadLogSnapshot, RestoresTheTreesChoiceAfterALogsHeaderWasApplied) {
  ResetProgramState();
  ASSERT_TRUE(SetDevicePath(0, "\\\\.\\PhysicalDrive3"));
  g_CurrentDevice = 0;
  g_BytesPerSector = 4096;
  g_SourceStartSector = 2048;
  g_SourceEndSector = 99999;
  g_FileSystemName = FileSystemKind::Fat32;
  g_SelectedDiskNumber = 3;
  g_SelectedPartitionIndex = 1;
  g_SourceNodeText = "Partition 2";
  g_VolumeGeometry.Fat1StartSector = 2080;
  g_ScanState.recoveryMode = 1;
  g_AppTitle = "title - Deleted Data Recovery";
  const SourceSnapshot before = TakeSourceSnapshot();

  ScanLogHeader log;
  log.style = 1;
  log.bytesPerSector = 512;
  log.selectedDiskNumber = 0;
  log.selectedPartitionIndex = 0;
  log.fileSystemName = u"NTFS";
  log.scanFileSystemName = u"NTFS";
  log.startSector = 63;
  log.endSector = 4000;
  log.partitionMode = 1;
  log.volumeGeometry.MftStartSector = 700;
  ApplyScanLogHeader(log, "/tmp/some.kvsl");
  // These checks prove the header really overwrote the choice; without them, the checks after the
  // restore would pass even if ApplyScanLogHeader changed nothing.
  ASSERT_EQ(g_ScanState.recoveryMode, 3);
  ASSERT_EQ(g_SourceStartSector, 63);
  g_AppTitle = LoadedLogTitle(g_ScanState.recoveryMode);
  // The loaded log's title is built from g_AppTitleCopy and the log's mode, not from the title the
  // source page had set.
  EXPECT_EQ(g_AppTitle, g_AppTitleCopy + " - Partition Data Recovery");

  RestoreSourceSnapshot(before);
  EXPECT_EQ(CurrentDevicePath(), "\\\\.\\PhysicalDrive3");
  EXPECT_EQ(g_BytesPerSector, 4096);
  EXPECT_EQ(g_SourceStartSector, 2048);
  EXPECT_EQ(g_SourceEndSector, 99999);
  EXPECT_EQ(g_FileSystemName, FileSystemKind::Fat32);
  EXPECT_EQ(g_SelectedDiskNumber, 3);
  EXPECT_EQ(g_SelectedPartitionIndex, 1);
  EXPECT_EQ(g_SourceNodeText, "Partition 2");
  EXPECT_EQ(g_VolumeGeometry.Fat1StartSector, 2080u);
  // Only the log set MftStartSector. It is back to 0 here, beside the snapshot's Fat1StartSector,
  // so the restore brings back the whole volume geometry, not single fields.
  EXPECT_EQ(g_VolumeGeometry.MftStartSector, 0u);
  EXPECT_EQ(g_ScanState.recoveryMode, 1);
  // The log's style and partitionMode set these two values, and the restore clears them again.
  EXPECT_EQ(g_ScanState.partitionStyle, 0);
  EXPECT_EQ(g_PartitionMode.load(), 0);
  EXPECT_EQ(g_AppTitle, "title - Deleted Data Recovery");
  // Reset again so that later tests do not inherit device 0 or these globals.
  ResetProgramState();
}

}  // namespace
