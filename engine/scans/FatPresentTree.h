// What the present volume of a formatted FAT disk wrote since the format, read through its own
// boot sector, FATs and root: its folders, in use or deleted, and the files it deleted. A quick
// format clears the root and the FATs, so every entry the present root holds, and every entry of
// the folders it leads to, was written after it. Formatted recovery needs both: a folder of the
// present volume, even a deleted one, lies where the present boot sector puts it and tells nothing
// of where the old volume's clusters lay; and the clusters a deleted file of the present volume
// was written to hold its bytes, not an old file's, though the present FAT gives them to nobody.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "storage/fat/FatVolume.h"

struct FatPresentTree {
  // First clusters of the present volume's folders: those its FATs hold, and the deleted ones
  // whose first cluster still opens with a "." entry naming it.
  std::unordered_set<uint32_t> folders;
  // The deleted files of the present volume: first cluster and size, as their entries give them.
  struct DeletedFile {
    uint32_t first = 0;
    uint32_t size = 0;
  };
  std::vector<DeletedFile> deletedFiles;
  // One past the highest cluster the present FAT gives away (storage/fat/FatAllocation.h). The
  // present volume gave out every cluster below it since the format and wrote over it, so a
  // folder free below it that still opens with "." naming itself, where the present boot sector
  // puts it, is most likely one the present volume made and deleted, though no entry names it.
  uint32_t allocatedEnd = 2;
  // Folder clusters (of a fixed root: sectors), first sectors of deleted folders and table
  // entries of folders' chains the walk could not read, and folders past kMostPresentFolders:
  // where any is, the folders and deleted files above are not all the present volume's.
  uint64_t unread = 0;
  // Whether the folder found at cluster c, where the present boot sector puts it, may be the
  // present volume's.
  bool MayHold(uint32_t c) const { return c < allocatedEnd || folders.count(c) != 0; }
  bool Whole() const { return unread == 0; }
};

// Folders of the present volume read at most, so that a damaged tree cannot keep the walk going.
inline constexpr size_t kMostPresentFolders = size_t{1} << 16;

// Walks the present volume (present: as its boot sector gives it, with its FATs) from its root:
// a folder in use along its chain, a deleted one in its first cluster only (the clusters after it
// may be anyone's now). Sectors that cannot be read are passed over and counted in unread. Reads
// the present FAT whole for allocatedEnd, unless the caller read it already and gives it.
FatPresentTree ReadFatPresentTree(std::string_view device, const FatVolume& present,
                                  std::optional<uint32_t> allocatedEnd = std::nullopt);

// The walk of the present volume for the current scan, on the source this thread reads: walked on
// the first call, and kept until the source, the volume or the lists change, so that the scan's
// judgement of its layout and the copy's evidence read the present volume once between them.
// allocatedEnd as above, used only when the walk is made now.
const FatPresentTree& FatPresentTreeOfScan(const FatVolume& present,
                                           std::optional<uint32_t> allocatedEnd = std::nullopt);
void ResetFatPresentTree();
