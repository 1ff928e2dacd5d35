// What a scan could not read, so that the results page can say the lists lack what lay there and
// the copy does not call itself complete for folders that may lack files.
//
// Written by the scan's worker; read by the pages once it has ended.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct ScanUnread {
  uint64_t sectors = 0;         // sectors the scan read as zeros because they could not be read
  uint32_t records = 0;         // NTFS FILE records that could not be read or whose fix-up failed
  uint32_t folderClusters = 0;  // FAT folder clusters (fixed root: sectors) not read whole
  // Of `sectors`, those read while one known folder was being read; what they lost lies in it.
  uint64_t folderSectors = 0;
  // The folders of the deleted-file scan that lost entries (ids as the file records' parentId):
  // sectors of their own clusters, or of the FAT that chains them, could not be read.
  std::vector<uint32_t> folders;

  bool Any() const { return sectors != 0 || records != 0 || folderClusters != 0; }
  // True when something was lost that no folder can be named for: any folder may lack files.
  bool AnyFolder() const { return records != 0 || sectors > folderSectors; }
  // True when folder `id` may lack files because of what the scan could not read.
  bool Lacks(uint32_t id) const {
    return AnyFolder() || std::find(folders.begin(), folders.end(), id) != folders.end();
  }

  // A folder lost entries: `sectors` of those the scan could not read lay in its reading.
  void NoteFolder(uint32_t id, uint64_t sectorsInIt) {
    folderSectors += sectorsInIt;
    if (std::find(folders.begin(), folders.end(), id) == folders.end()) folders.push_back(id);
  }
};

// What the scan could not read, in words: "56 sectors (1 folder cluster, 2 file records)", or
// "2 file records" when no sector failed (a record whose sectors do not agree).
std::string ScanUnreadText(const ScanUnread& unread);
