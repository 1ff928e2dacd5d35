/*
 * Copies the source and volume globals into one ScanSource once, for a worker to read from while
 * it runs.
 */
#include "engine/scans/ScanSource.h"

#include "engine/records/ScanState.h"
#include "storage/SectorIo.h"
#include "storage/SourceGlobals.h"
#include "storage/SourceRead.h"
#include "storage/SourceSize.h"

ScanSource TakeScanSource() {
  ScanSource s;
  s.read = SourceReadFromGlobals();
  s.device = std::string(CurrentDevicePath());
  // The sector size is read through the copied read, installed for this thread, so it matches the
  // source the scan reads.
  const SourceReadScope reading(s.read);
  s.sectorBytes = static_cast<uint32_t>(ReadSizeBytes(1));
  s.startSector = g_SourceStartSector;
  s.endSector = g_SourceEndSector;
  s.rangeEnd = SourceRangeEnd();
  s.fileSystem = g_ScanState.fileSystem;
  s.geometry = g_VolumeGeometry;
  s.ntfsVolume = CurrentNtfsVolume();
  return s;
}
