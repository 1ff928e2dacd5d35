#include "engine/scans/FatEntryRecords.h"

#include "engine/records/RecordBuilders.h"
#include "engine/records/ScanState.h"

void AddFatFileRecord(const FatEntry& e, uint32_t parent) {
  const FatDirEntry& d = e.raw;
  NewFile f;
  f.ansiName = e.shortName;
  f.wideName = e.longName;
  f.deleted = e.deleted;
  f.size = d.Size();
  f.parentId = parent;
  f.id = e.cluster;
  SetFatEntryTimes(f, d);
  AddFileRecord(f);
  g_ScanState.totalSize.fetch_add(d.Size(), std::memory_order_relaxed);
}
