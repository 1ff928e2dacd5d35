/*
 * Copies the selected source, volume geometry, scan mode fields and title out of the globals, and
 * writes them back. Take a snapshot before a loaded log changes them; restoring it afterwards
 * returns the source page to its own choice.
 */
#include "pages/source/LoadLogSnapshot.h"

#include "engine/records/ScanState.h"
#include "pages/ModeGlobals.h"
#include "widgets/AppGlobals.h"
#include "widgets/LookGlobals.h"

SourceSnapshot TakeSourceSnapshot() {
  SourceSnapshot s;
  s.source = CurrentSourceChoice();
  s.geometry = g_VolumeGeometry;
  s.recoveryMode = g_ScanState.recoveryMode;
  s.partitionStyle = g_ScanState.partitionStyle;
  s.formattedMode = g_FormattedMode.load();
  s.partitionMode = g_PartitionMode.load();
  s.partitionPass = g_PartitionPass.load();
  s.appTitle = g_AppTitle;
  return s;
}

void RestoreSourceSnapshot(const SourceSnapshot& s) {
  // The source choice goes back first, before the geometry, modes and title that follow it.
  ApplySourceChoice(s.source);
  g_VolumeGeometry = s.geometry;
  g_ScanState.recoveryMode = s.recoveryMode;
  g_ScanState.partitionStyle = s.partitionStyle;
  g_FormattedMode = s.formattedMode;
  g_PartitionMode = s.partitionMode;
  g_PartitionPass = s.partitionPass;
  g_AppTitle = s.appTitle;
}

std::string LoadedLogTitle(int32_t recoveryMode) {
  return g_AppTitleCopy + std::string(ModeTitleSuffix(recoveryMode));
}
