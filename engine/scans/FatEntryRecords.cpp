/*
 * Turns a FAT directory entry into records: a file entry becomes a file record, added at once with
 * its size counted in the scan total; a folder entry becomes a folder record handed back for the
 * caller to add; and a stored folder can take its name from its entry.
 */
#include "engine/scans/FatEntryRecords.h"

#include "engine/records/ScanState.h"

void AddFatFileRecord(const FatEntry& e, uint32_t parent, bool withLocator) {
  const FatDirEntry& d = e.raw;
  NewFile f;
  f.ansiName = e.shortName;
  f.wideName = e.longName;
  f.deleted = e.deleted;
  f.size = d.Size();
  f.parentId = parent;
  f.id = e.cluster;
  // Without withLocator, or with a sector of 0, the locator is left as NewFile sets it.
  if (withLocator && e.sector > 0) f.locator = static_cast<uint64_t>(e.sector);
  SetFatEntryTimes(f, d);
  AddFileRecord(f);
  // The scan total grows by the same Size() the record was given.
  g_ScanState.totalSize.fetch_add(d.Size(), std::memory_order_relaxed);
}

NewFolder FatEntryFolder(const FatEntry& e, uint32_t parent) {
  NewFolder f;
  f.ansiName = e.shortName;
  f.wideName = e.longName;
  f.deleted = e.deleted;
  f.parentId = parent;
  f.id = e.cluster;
  SetFatEntryTimes(f, e.raw);
  return f;
}

void NameFolderFromEntry(FolderRecord& f, const FatEntry& e) {
  RecordArena& arena = g_ScanState.folderList.Arena();
  // The name is copied into the folder list's arena so it outlives e; the other name slot is
  // cleared, so only one kind of name remains.
  if (!e.shortName.empty()) {
    f.ansiName = arena.CopyName(e.shortName);
    f.wideName = {};
  } else {
    f.wideName = arena.CopyName(e.longName);
    f.ansiName = {};
  }
  f.deleted = e.deleted;
}
