/*
 * Returns the engine to its start-up state by calling each module's reset in turn. It also zeroes
 * the globals that have no reset of their own: the NTFS scan counts, the replace choice and the
 * copy start time.
 */
#include "saving/ProgramState.h"

#include "engine/records/ChangedFolderIds.h"
#include "engine/records/ScanState.h"
#include "engine/scanlog/ScanLogGlobals.h"
#include "engine/scans/NtfsDeletedScan.h"
#include "engine/scans/NtfsSignatureScan.h"
#include "engine/scans/ScanEvidence.h"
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
#include "storage/partitions/DiskPartitions.h"

void ResetProgramState() {
  ResetScanState();
  ResetScanFlags();
  ResetScanLogGlobals();
  // The NTFS scans clear their counts when they start; between runs they still tell the last one.
  g_NtfsDeletedScanCounts = {};
  g_NtfsSignatureScanCounts = {};
  ResetSourceGlobals();
  ResetVolumeGeometry();
  ResetMftMap();
  ResetScanEvidence();
  ResetDeviceHandleCache();
  ResetZeroFilledSectorCount();
  ResetCopyGlobals();
  // While this holds an all-answer, the save walk applies it without asking, so a leftover
  // overwrite-all would replace files in the next save unasked.
  g_ReplaceChoice = 0;
  ResetCopyCounters();
  g_CopyStartTime = 0;
  ResetFatCopySelector();
  ResetImageGlobals();
  ResetSavingSettings();
  ResetDiskPartitions();
  FreeChangedFolderIds();
}
