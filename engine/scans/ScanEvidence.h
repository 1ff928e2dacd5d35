// The evidence the copy judges every file it writes by: one map of what each sector of the volume
// being recovered holds now (storage/ClusterMap.h), built once for the lists of the current scan,
// whether they came from a scan or from a scan log, on first use after they changed.
//
// What goes into the map:
//   - the present allocation of the volume (the live FAT; the present $Bitmap, read through the
//     present $MFT), and the volume's own areas; in Formatted Data Recovery that is the volume as
//     its boot sector describes it now, whatever layout the old folders were read with;
//   - in Partition Data Recovery, the chosen file system's own allocation and areas, and the areas
//     and allocation of every other file system the search found with its boot sector that
//     overlaps it (a volume made later over an older one), and of every volume whose boot sector
//     the search met inside it though no folder tied it there (a volume of root files only; a
//     volume's own backup boot sector is that volume);
//   - the clusters every found file and folder of the lists claims: an NTFS record's runs, a
//     folder's being those of its index blocks and of its other attributes kept outside it (the
//     folders that files under "Lost" name as their parent among them), as the present volume's
//     when the present $MFT holds the record in use, strong while it is in use, weak once
//     deleted (where a record made after another's last change shares its clusters, they are the
//     later record's alone); a FAT entry's first cluster (strong unless deleted), its chain in the
//     table when that gives one of exactly the file's length (the present volume's, for a kept
//     entry), else the clusters it is guessed to continue into (weak; for a file deleted from the
//     present volume whose first cluster is free but whose run breaks at a cluster that volume
//     gives away, the next free ones after it as well), and the folder clusters the formatted
//     scan found (strong); an NTFS record of the lists whose sectors no longer read, unless the
//     present $MFT holds it in use, makes every sector of the volume unknown, as what it claims
//     cannot be told;
//   - in formatted and partition recovery, the clusters the present volume's own files, deleted
//     ones too, were written to since its format (a file's first cluster and those it is guessed
//     to continue into), which no file of an older folder can hold.
//
// And one fact about the layout the lists were read with. Deleted Data Recovery and Partition Data
// Recovery read through layouts the volume gives (its boot sector; a found file system's boot
// sector or two folders that agree on it); the formatted FAT scan may read through one that
// nothing on the disk confirms. JudgeFatListsLayout tells, from the folders of the lists: the
// folders the present volume holds (and its root, when the lists were read with its layout) are
// read through its own structures; the old ones confirm the layout only where their first
// clusters, read through it, open with "." entries naming themselves, and a folder's files are
// read through a confirmed layout only when the folder itself is tied to it: it opens so, or (a
// run of later clusters under "Lost", an old root) it names a subfolder that does, or the scan
// that found the run saw no folder of any other layout (it then keeps the run's place in the
// run's locator, which a scan log carries). A run left by another format of the volume is tied to
// none, nor is one read through a layout fitted to old folders that lies where the present volume
// wrote since its format. In partition recovery a file system found with its FATs is judged as a
// present volume is: its folders deleted confirm nothing of an older layout.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "storage/ClusterMap.h"
#include "storage/fat/FatVolume.h"
#include "storage/ntfs/NtfsPresentAllocation.h"

// The layouts the folders of a FAT formatted scan's lists were read through (see above).
struct FatListsLayout {
  // The old folders confirm the layout the lists were read with.
  bool confirmed = true;
  // The root read is the present volume's (the lists were read with the boot sector's layout).
  bool presentRoot = false;
  // Folders the present volume holds: in use in its FATs, read where its boot sector puts them.
  std::unordered_set<uint32_t> presentFolders;
  // Folders the present volume made and deleted: named by a deleted entry of a folder it holds
  // or of one of these.
  std::unordered_set<uint32_t> deletedPresentFolders;
  // Old folders tied to the layout (see above); 0 stands for an old root.
  std::unordered_set<uint32_t> placedFolders;
  // Folders that open where the present boot sector puts them but may be ones the present volume
  // made and deleted (FatPresentTree.h): their own files are read through the layout their "."
  // entries confirm, whichever volume they are of, but they confirm it for no other folder; and
  // runs of later folder clusters found where the present volume wrote since the format.
  std::unordered_set<uint32_t> selfPlacedFolders;
  // Files of the lists whose parent is none of these: read through a layout nothing confirms.
  bool oldFiles = false;
  // False outside formatted and partition recovery, where every folder is the volume's own.
  bool judged = false;

  // Whether folder parentId (0: the root) is the present volume's, whose entries' chains its
  // FATs hold; the entries of any other folder are older than those FATs.
  bool HeldByPresentVolume(uint32_t parentId) const {
    return !judged || (parentId == 0 ? presentRoot : presentFolders.count(parentId) != 0);
  }
  // Whether the files of folder parentId are older than anything the present volume wrote: their
  // folder is none it holds or made.
  bool Older(uint32_t parentId) const {
    return judged && !HeldByPresentVolume(parentId) && deletedPresentFolders.count(parentId) == 0;
  }
  // Whether the files of folder parentId are read through a layout the volume confirms.
  bool Confirms(uint32_t parentId) const {
    return !judged || HeldByPresentVolume(parentId) || selfPlacedFolders.count(parentId) != 0 ||
           (confirmed && placedFolders.count(parentId) != 0);
  }
  // The old folders confirm no layout, and files are listed that were read through it.
  bool Unconfirmed() const { return !confirmed && oldFiles; }
};

// The results page says it once when FatListsLayout::Unconfirmed().
inline constexpr std::string_view kFatLayoutUnconfirmedText =
    "The layout of the old volume could not be confirmed: nothing left on the disk shows where "
    "its clusters lay. Its files are listed by their names, but their contents cannot be told "
    "from other data, so Save names them and does not save them.";

struct ScanEvidence {
  ClusterMap clusters;
  NtfsPresentAllocation ntfsRecords;  // NTFS: the FILE records the present $MFT holds in use
  // FAT formatted recovery: which files are read through a layout the volume confirms (see
  // above); files read through one it does not are not whole, unless the present FAT holds them.
  FatListsLayout fatLayout;
  // FAT formatted recovery: the sectors the present volume wrote since the format and deleted
  // again (its deleted files and folders, FatPresentTree.h). The present FAT gives them to nobody,
  // but no file older than the format holds its own bytes there.
  SectorRanges fatWrittenSinceFormat;
  // False when the walk of the present volume that gives those sectors could not read all of it
  // (FatPresentTree::Whole): what it wrote since the format is then not all known, and no older
  // file can be told apart from it.
  bool fatWrittenSinceFormatWhole = true;
  // NTFS: the sectors of a found record that a record made after its last change claims too (a
  // later file, of this life of the volume or a later one, was written there), by the record's
  // locator (found at its sector) or else its number. They are not its own.
  std::unordered_map<uint64_t, SectorRanges> ntfsSuperseded;
};

// The evidence for the current lists, the source this thread reads, the volume's geometry
// (g_VolumeGeometry) and the one the lists were read with (ListsGeometry()); built on the first
// call after the lists, the source, a geometry or the mode changed, and kept until then. Called by
// the copy and by the preview on their workers, never both at once: the lists must not change
// while it runs.
const ScanEvidence& EvidenceOfScan();
void ResetScanEvidence();

// FAT formatted and partition recovery (outside them: all confirmed): the layouts of the current
// lists, read on the source this thread reads, with g_VolumeGeometry and ListsGeometry() (in
// partition recovery the chosen file system's, found by its boot sector or fitted to its folders).
// Reads the FATs' entries of the folders and the first sectors of old folders until enough
// confirm.
FatListsLayout JudgeFatListsLayout();

// Folders that confirm a layout: one for the layout the present boot sector gives, which was not
// fitted to them (a folder lies where it puts its cluster by chance one time in as many clusters
// as the volume has); two for one fitted to the folders themselves, as two that agree by chance
// with a layout they were not written with cannot both do so.
inline constexpr uint32_t kFoldersConfirmingBootLayout = 1;
inline constexpr uint32_t kFoldersConfirmingFittedLayout = 2;
