// The disk-image worker: copies the sectors of the source read in force when it starts
// (CurrentSourceRead(): from its start, inclusive, to its end, exclusive) either into image files
// (g_ImageToDisk 0) or onto another disk (g_ImageToDisk 1, entry g_ImageTargetDisk of
// g_DevicePaths, from its sector 0).
//
// Image files, the DiskImageFolder format that the sector path reads back as a source:
//   - pieces named from g_ImagePath less its ".dmg", the piece number and ".dmg"
//     ("DiskImage0.dmg", "DiskImage1.dmg", ...; ImagePiecePath in storage/DiskImageFolder.h):
//     raw sectors in order, no header;
//   - with g_ImageTargetMultiFile every piece but the last holds exactly ImagePieceSectors(bps)
//   sectors
//     (2 GiB); without it piece 0 holds the whole range;
//   - "bps.dmg" beside them (4 bytes, little-endian) only when sectors are larger than 512 bytes;
//     an older one is removed otherwise; either happens only when the first piece is created, so
//     a run that writes nothing leaves an older image as it was;
//   - numbered pieces of the same name beyond the last one written are removed once the new image
//     covers the whole range, so that a piece of an older, longer image can never be read as part
//     of this one; a run that ends early leaves them;
//   - a piece that received nothing (its first write failed) is removed when it is closed.
//
// The range is read in blocks of 400 sectors (fewer for larger sectors) through ReadSectors, so
// unreadable sectors get the bad-sector question and are imaged as zeros. While the source reads
// well, the blocks of about 2 MiB are read in one call (ReadSectorsQuietly) instead; where such a
// read fails, its blocks are read one by one through ReadSectors, with the same questions, zeros
// and counts. A block that cannot be written asks the copy-error question
// (prompts/CopyErrorPrompt.h) unless g_CopySkipAll is set: Abort stops at once, every other answer
// leaves the block out and goes on.
//
// Pieces are new files, written at their offsets in runs of consecutive blocks of about 4 MiB (a
// run whose write fails is written again block by block, so the question and the count stay the
// block's) and synced before they are closed; the write-back in between is the kernel's. A disk
// target is written block by block on the disk held open for the run, its write-back started once
// for the blocks of each read, and synced at the end. A disk-image source is read with its own
// layout (one file or split), whatever the multi-file setting of the target.
//
// The run ends with one notice through Prompts().ViewMsgBox: "Disk Image created successfully."
// when its position reached the end, every sector was written (unreadable ones as zeros) and every
// piece was synced and closed; otherwise "Disk Image creation aborted." (also when it could not
// start, was stopped or aborted), followed by why when it could not start or go on. The
// observer's detail line says that why too, and how many sectors a run left out. A cancelled run
// (the page went back) ends without a notice.
//
// Nothing is written to the source: before its target is opened, a target disk or image folder
// that the judgement of write targets (storage/SourceStorage.h) does not find apart from the
// source, a target disk the system holds read-only, an image folder that is the source image's
// folder, and a piece path of the range (or "bps.dmg") that is not a plain file (a link, a
// device) or is the source file are refused, as is a folder that cannot take new files. A block
// that cannot be written asks the copy-error question with the system's cause.
#pragma once

#include <cstdint>
#include <string>

#include "engine/worker/ScanJob.h"

inline constexpr const char* kImageCreatedText = "Disk Image created successfully.";
inline constexpr const char* kImageAbortedText = "Disk Image creation aborted.";

struct DiskImageResult {
  ScanEnd end = ScanEnd::ImageDone;  // ImageDone, or Cancelled when the page went back
  bool success = false;              // the success text was shown
  int64_t position = 0;              // next source sector when the loop ended
  uint64_t sectorsUnread = 0;        // imaged as zeros because they could not be read
  uint64_t sectorsNotWritten = 0;    // in blocks whose write failed and were left out
  int piecesCreated = 0;             // image files created (0 for a disk target)
  std::string failure;               // why the run could not start or go on; empty otherwise
  // For a target refused as on the source or not known apart from it, the judgement's reason.
  std::string reason;
};

// Sectors per read for a sector size: 400 for 512-byte sectors, 400 / (bps / 512) above.
uint32_t ImageBlockSectors(int32_t bytesPerSector);

// The worker. Takes the source read in force and the imaging globals named above when it starts,
// reports one progress call per block through job.Report (sector mode 'e': sizeOrSector the
// sectors of the range read so far less those left out because they could not be written, folders
// the low 32 bits of the source position, name the current piece or target label) and the bar
// (position × 100 / the end), passes job.control's pause gate before every read, ends after the
// current block on Stop and at once on Cancel (a disk target: after the current read, whose blocks
// are written already). Its last report, straight to the observer, shows what the target holds:
// the sectors written, the sector after the last one written, and the bar at that sector.
DiskImageResult DiskImageThread(ScanJob& job);

// The notice the run ends with: "Disk Image created successfully.", or "Disk Image creation
// aborted." followed, when the run could not start or go on, by why (and the judgement's reason
// for a target refused as on the source).
std::string DiskImageEndNotice(const DiskImageResult& result);

// One line for the run's detail text: why the run could not start or go on, how many sectors
// were imaged as zeros and how many were left out; empty when there is nothing to say.
std::string DiskImageRunNote(const DiskImageResult& result);
