// Whether an NTFS record was ever in the folder that holds its parent's MFT number now. A record
// names its folder by number and sequence; a volume formatted again, or a folder deleted and its
// record given to another, leaves old records whose number names a folder they were never in (a
// quick format numbers the new folders from the same record on, with sequence 1 again). Such a
// record is placed in that folder only when the folder's sequence is the one it names (one more
// when the folder is itself deleted, as freeing a record counts it up) and its own last change
// (the $STANDARD_INFORMATION change time, which naming, moving and removing a record set) is not
// before the folder was created; otherwise it goes under "Lost", into a folder that stands for
// the one it named, which bears that folder's name only where the disk still ties the record to
// it: a folder record found at its own sector, other than the one the number holds now, with the
// number and sequence the record names, whose index, read whole, lists the record.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records/ResultRecords.h"
#include "storage/ntfs/NtfsPresentAllocation.h"

// What a folder's own record says of it.
struct NtfsFolderFacts {
  uint16_t sequence = 0;  // its record's sequence number; 0: none kept
  uint64_t created = 0;   // its creation time; 0: not known
  bool present = false;   // a record the present $MFT holds in use
};

// What a record says of the folder it was named in, and of itself.
struct NtfsNameFacts {
  uint16_t parentSequence = 0;  // the folder's sequence its $FILE_NAME names; 0: none kept
  uint64_t changed = 0;         // its last change; 0: not known
  bool present = false;
};

// True when the record may have been in the folder: both present (the volume holds the two
// together now), or the sequences agree (or either is 0, which NTFS checks nothing against) and
// the record's last change is not before the folder's creation (both known).
bool NtfsMayBeInFolder(const NtfsNameFacts& record, const NtfsFolderFacts& folder);

// One record to take out of the folder it names: a folder (by its id) or a file (by its id, or
// by its locator when the files were found at their sectors).
struct NtfsMisplaced {
  uint64_t key = 0;  // the file's id or locator; the folder's id
  bool folder = false;
  uint32_t parent = 0;     // the MFT number it names
  std::u16string oldName;  // the folder's name where its own old record ties the record to it
};

// Moves each record of `misplaced` (of file system `partition`) into a folder under "Lost" that
// stands for the one its parent number named: one per number and old name, named by the old name
// where a record has one, else "Dir<number>"; its id lies past every MFT number and FAT cluster
// (kLostFolderId and beyond), so no record found names it. "Lost" is made when missing.
// filesByLocator: the files are matched by locator, else by id. Returns the records moved.
size_t MoveToStandInFolders(const std::vector<NtfsMisplaced>& misplaced, int16_t partition,
                            bool filesByLocator);

// The records of file system `partition` in the lists that were found at their sectors (the NTFS
// dump: a record's locator is its sector) and cannot have been in the folder their parent number
// names there (NtfsMayBeInFolder), each read again at its sector with R sectors per record; a
// record the present $MFT (`present`) holds in use is present. A record that cannot be read tells
// nothing and stays. A record in use is also taken out when its folder, in use, has an index that
// `volume` reads whole and that does not list it. A record taken out gets the old name of the
// folder among `found` (the folder records of this file system found at their sectors) that is
// its own folder's old record: the number and sequence it names, in use as a folder, not the
// record the folder list holds for the number, and an index `volume` reads whole that lists it;
// none when two such give other names.
std::vector<NtfsMisplaced> NtfsMisplacedFoundRecords(
    std::string_view device, uint32_t R, const NtfsPresentAllocation& present,
    const NtfsVolume& volume, int16_t partition,
    std::span<const FoundDirectoryRecord* const> found = {});
