// How a FAT directory entry becomes a record, the same in every FAT scan: the times a record
// keeps of an entry, and the file and folder records of an entry that passed the entry rule.
#pragma once

#include <cstdint>

#include "engine/records/RecordBuilders.h"
#include "engine/records/ResultRecords.h"
#include "engine/scans/FatDirectoryWalk.h"
#include "storage/fat/FatDirEntry.h"

// Gives a new record (NewFile, NewFolder, NewFoundDirectory) the times of entry d: modified from
// the write date and time, created from the creation date and time, accessed from the access date
// alone (FAT keeps no access time).
template <class NewRecord>
void SetFatEntryTimes(NewRecord& record, const FatDirEntry& d) {
  record.modified = {d.WriteDate(), d.WriteTime()};
  record.created = {d.CreationDate(), d.CreationTime()};
  record.accessed = {d.AccessDate(), 0};
}

// Adds the file entry e names in folder parent to the file list (its name, deleted mark, size,
// first cluster as id, and times) and its size to the scan's total size. withLocator: the record's
// locator is the sector the entry lies in (the formatted scan's records, whose folder clusters
// the copy's evidence takes from them, engine/scans/ScanEvidence.h), else 0.
void AddFatFileRecord(const FatEntry& e, uint32_t parent, bool withLocator = false);

// The folder entry e names in folder parent: its name, deleted mark, first cluster as id, and
// times. The names are e's: the record is to be added while e lives.
NewFolder FatEntryFolder(const FatEntry& e, uint32_t parent);

// Gives a stored folder the name and deleted mark of the entry that names it, as FatEntryFolder
// gives them: only the kind of name the entry has is kept (a short name replaces a "Dir" name, a
// long name takes the UTF-16 slot).
void NameFolderFromEntry(FolderRecord& f, const FatEntry& e);
