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
//     overlaps it (a volume made later over an older one);
//   - the clusters every found file and folder of the lists claims: an NTFS record's runs (as the
//     present volume's when the present $MFT holds the record in use, strong while it is in use,
//     weak once deleted; where a record made after another's last change shares its clusters,
//     they are the later record's alone), a FAT entry's first cluster (strong unless deleted), its
//     chain in the table when that gives one of exactly the file's length (the present volume's,
//     for a kept entry), else the clusters it is guessed to continue into (weak), and the folder
//     clusters the formatted scan found (strong).
//
// And one fact about the layout the lists were read with. Deleted Data Recovery and Partition Data
// Recovery read through layouts the volume gives (its boot sector; a found file system's boot
// sector or two folders that agree on it); the formatted FAT scan may read through one that
// nothing on the disk confirms. FatLayoutConfirmedByFolders is the hook that tells, from the
// folders of the lists: a later scan that finds better evidence of a layout makes its folders, or
// this function, say so.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "storage/ClusterMap.h"
#include "storage/fat/FatVolume.h"
#include "storage/ntfs/NtfsPresentAllocation.h"

struct ScanEvidence {
  ClusterMap clusters;
  NtfsPresentAllocation ntfsRecords;  // NTFS: the FILE records the present $MFT holds in use
  // NTFS: the sectors of a found record that a record made after its last change claims too (a
  // later file, of this life of the volume or a later one, was written there), by the record's
  // locator (found at its sector) or else its number. They are not its own.
  std::unordered_map<uint64_t, SectorRanges> ntfsSuperseded;
  // The FAT layout the lists were read with is one the volume confirms (see above); files read
  // through one it does not are not whole, unless the present volume holds them.
  bool layoutConfirmed = true;
};

// The evidence for the current lists, the source this thread reads and g_VolumeGeometry; built on
// the first call after the lists, the source, the geometry or the mode changed, and kept until
// then. Called by the copy on its worker: the lists must not change while it runs.
const ScanEvidence& EvidenceOfScan();
void ResetScanEvidence();

// Folders of the lists (of the chosen file system) that confirm the layout `volume` reads with:
// those whose first cluster, read through it, opens with a "." entry naming that very cluster.
// At most `enough` are looked for.
uint32_t FatFoldersConfirmingLayout(const FatVolume& volume, uint32_t enough);

// Folders that confirm a layout: one for the layout the present boot sector gives, which was not
// fitted to them (a folder lies where it puts its cluster by chance one time in as many clusters
// as the volume has); two for one fitted to the folders themselves, as two that agree by chance
// with a layout they were not written with cannot both do so.
inline constexpr uint32_t kFoldersConfirmingBootLayout = 1;
inline constexpr uint32_t kFoldersConfirmingFittedLayout = 2;
